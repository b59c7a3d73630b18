// The game server: a TCP listener that the stand-in game joins ("join NAME") and that can tell
// it to disconnect or exit. A connection that never says "join" is a latency probe.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "standin/world/internal.hpp"

namespace world {
namespace {

// Each game-server event goes into the shared event list with the same six keys as an HTTP
// service's entry, the event name standing as the path; every caller holds `m`.
void record(World& w, const std::string& what, const std::string& detail) {
    w.events.push_back({{"service", "game-server"},
                        {"method", "TCP"},
                        {"path", what},
                        {"query", ""},
                        {"authorization", ""},
                        {"body", detail}});
}

// Runs on its own reader thread for each accepted connection and ends when the peer closes, a read
// fails or the world stops; the 200 ms poll timeout bounds how long a stop waits for it.
void read_game(World& w, int fd) {
    std::string buf;
    bool joined = false;
    char chunk[512];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, 200);
        if (w.stopping) break;
        if (r <= 0) continue;
        auto n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        buf.append(chunk, static_cast<std::size_t>(n));
        for (auto nl = buf.find('\n'); nl != std::string::npos; nl = buf.find('\n')) {
            auto line = buf.substr(0, nl);
            buf.erase(0, nl + 1);
            // A later join takes over: the earlier game's socket is shut down so its reader ends,
            // and that reader then finds game_fd no longer its own and leaves `connected` alone.
            if (line.starts_with("join ")) {
                std::lock_guard l(w.m);
                joined = true;
                if (w.game.game_fd >= 0) ::shutdown(w.game.game_fd, SHUT_RDWR);
                w.game.game_fd = fd;
                record(w, "join", line.substr(5));
                game_joined(w, true);
            }
        }
    }
    // Only a connection that joined reports leaving; a probe closes without an event.
    std::lock_guard l(w.m);
    if (joined) {
        record(w, "left", "");
        if (w.game.game_fd == fd) {
            w.game.game_fd = -1;
            game_joined(w, false);
        }
    }
    ::close(fd);
}

}  // namespace

void start_game_server(World& w) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("world: the game server cannot listen");
    w.game.listen_fd = fd;
    w.game.port = ntohs(a.sin_port);
    w.game.acceptor = std::thread([&w] {
        while (!w.stopping) {
            pollfd p{w.game.listen_fd, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) continue;
            int c = ::accept4(w.game.listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::lock_guard l(w.m);
            // Readers are added under `m` because stop_game_server swaps the list out under the
            // same lock.
            w.game.readers.emplace_back([&w, c] { read_game(w, c); });
        }
    });
}

void stop_game_server(World& w) {
    w.stopping = true;
    // The acceptor is joined before the readers are taken, so no reader can be added after the
    // swap.
    if (w.game.acceptor.joinable()) w.game.acceptor.join();
    std::vector<std::thread> readers;
    {
        std::lock_guard l(w.m);
        readers.swap(w.game.readers);
    }
    for (auto& t : readers) t.join();
    if (w.game.listen_fd >= 0) ::close(w.game.listen_fd);
}

bool tell_game(World& w, const std::string& line) {
    std::lock_guard l(w.m);
    if (w.game.game_fd < 0) return false;
    const auto text = line + "\n";
    record(w, "tell", line);
    // MSG_NOSIGNAL turns a closed peer into a failed send instead of SIGPIPE; the result is true
    // only when the whole line went out.
    return ::send(w.game.game_fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

}  // namespace world
