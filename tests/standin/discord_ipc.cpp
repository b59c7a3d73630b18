/*
 * Runs a Unix-socket server that speaks the desktop client's IPC framing: an 8-byte little-endian
 * header (op, then body length) followed by a JSON body. start binds the socket and starts one
 * acceptor thread, and that thread gives each accepted connection its own thread running serve.
 * serve records every frame under m_ and answers according to the op and the scripting counters.
 * stop wakes the acceptor through a pipe, shuts down the open connections so their blocked reads
 * return, and joins every thread. Tests read the recorded state under the same mutex and poll it
 * with wait_until.
 */
#include "standin/discord_ipc.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <stdexcept>

namespace standin {
namespace {

using nlohmann::json;

// The framing, written out again here on purpose: a fault in the client's framing must not
// be mirrored by the stand-in.
bool read_n(int fd, char* out, size_t n) {
    // Loops because recv may return fewer bytes than asked. Both 0 (peer closed) and -1 end the
    // read with false.
    size_t got = 0;
    while (got < n) {
        ssize_t k = ::recv(fd, out + got, n - got, 0);
        if (k <= 0) return false;
        got += static_cast<size_t>(k);
    }
    return true;
}

std::optional<std::pair<std::uint32_t, json>> read_frame(int fd) {
    unsigned char h[8];
    if (!read_n(fd, reinterpret_cast<char*>(h), 8)) return std::nullopt;
    // h[3] is widened before the 24-bit shift so a byte of 128 or more is not shifted into int's
    // sign bit.
    std::uint32_t op = h[0] | h[1] << 8 | h[2] << 16 | std::uint32_t(h[3]) << 24;
    std::uint32_t len = h[4] | h[5] << 8 | h[6] << 16 | std::uint32_t(h[7]) << 24;
    // Bodies over 1 MiB (1048576 bytes) end the connection instead of being allocated.
    if (len > (1u << 20)) return std::nullopt;
    std::string body(len, '\0');
    if (!read_n(fd, body.data(), len)) return std::nullopt;
    // With exceptions off, invalid JSON yields a discarded value rather than throwing, so callers
    // check is_object before using it.
    return std::pair(op, json::parse(body, nullptr, false));
}

// The length is passed separately from the body so an oversized reply can claim 1<<20 bytes while
// sending only "{}". MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
void send_raw(int fd, std::uint32_t op, std::uint32_t len, const std::string& body) {
    char h[8];
    for (int i = 0; i < 4; ++i) {
        h[i] = static_cast<char>(op >> (8 * i));
        h[4 + i] = static_cast<char>(len >> (8 * i));
    }
    std::string out(h, 8);
    out += body;
    (void)!::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
}

void send_frame(int fd, std::uint32_t op, const json& body) {
    std::string text = body.dump();
    send_raw(fd, op, static_cast<std::uint32_t>(text.size()), text);
}

// Returns null both when args is missing or not an object and when args has no activity key.
json activity_of(const json& body) {
    auto args = body.find("args");
    if (args == body.end() || !args->is_object()) return nullptr;
    auto a = args->find("activity");
    return a == args->end() ? json() : *a;
}

// Decrements only while the counter is positive, retrying when another thread changed it.
// compare_exchange_weak reloads n on failure. Starting from 2, two calls return true and the third
// returns false.
bool take(std::atomic<int>& counter) {
    int n = counter.load();
    while (n > 0)
        if (counter.compare_exchange_weak(n, n - 1)) return true;
    return false;
}

}  // namespace

DiscordIpc::DiscordIpc(std::filesystem::path dir) : socket_path(dir / "discord-ipc-0") {}

DiscordIpc::~DiscordIpc() {
    stop();
}

void DiscordIpc::start() {
    // A socket file left by an earlier run would make bind fail.
    std::filesystem::remove(socket_path);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0)
        throw std::runtime_error("stand-in cannot listen on " + socket_path.string());
    // A new wake pipe is made on each start, so start can run again after stop.
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    listen_fd_ = fd;
    acceptor_ = std::thread([this, fd] { accept_loop(fd); });
}

void DiscordIpc::stop() {
    if (listen_fd_ < 0) return;
    (void)!::write(wake_[1], "x", 1);
    acceptor_.join();
    ::close(listen_fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    listen_fd_ = -1;
    std::filesystem::remove(socket_path);
    std::vector<std::thread> threads;
    {
        std::lock_guard g(m_);
        // shutdown rather than close: each serve thread closes and erases its own descriptor.
        for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
        // The threads are joined outside the lock because serve takes m_ before it ends; joining
        // while holding m_ would deadlock.
        threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
}

void DiscordIpc::accept_loop(int listen_fd) {
    for (;;) {
        pollfd p[2] = {{listen_fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) continue;
        // Any event on the wake pipe ends the loop, even when a connection is also waiting.
        if (p[1].revents) return;
        int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard g(m_);
        // connections_ is never reset, so numbering continues across restarts.
        int n = ++connections_;
        open_fds_.push_back(fd);
        threads_.emplace_back([this, fd, n] { serve(fd, n); });
    }
}

void DiscordIpc::serve(int fd, int connection) {
    auto record = [&](std::uint32_t op, const json& body) {
        std::lock_guard g(m_);
        frames_.push_back({connection, op, body});
    };
    for (;;) {
        auto f = read_frame(fd);
        if (!f) break;
        auto& [op, body] = *f;
        record(op, body);
        // Op 0 is the handshake. A refused one gets a close frame (op 2) with code 4000, and the
        // connection ends.
        if (op == 0) {
            if (take(refuse_handshakes)) {
                send_frame(fd, 2, {{"code", 4000}, {"message", "Invalid Client ID"}});
                break;
            }
            send_frame(fd, 1,
                       {{"cmd", "DISPATCH"},
                        {"evt", "READY"},
                        {"data", {{"v", 1}, {"user", {{"id", "1"}, {"username", "p"}}}}},
                        {"nonce", nullptr}});
        } else if (op == 1 && body.is_object() && body.value("cmd", "") == "SET_ACTIVITY") {
            json nonce = body.value("nonce", json());
            // The counters are checked in this order: first a ping whose pong is read and recorded
            // right here, then the oversized reply, which wins over the error reply.
            if (take(pings_before_reply)) {
                send_frame(fd, 3, {{"token", connection}});
                auto pong = read_frame(fd);
                if (!pong) break;
                record(pong->first, pong->second);
            }
            if (take(oversized_replies)) {
                send_raw(fd, 1, 1u << 20, "{}");
            } else if (take(error_replies)) {
                send_frame(fd, 1,
                           {{"cmd", "SET_ACTIVITY"},
                            {"evt", "ERROR"},
                            {"data", {{"code", 4000}, {"message", "child \"activity\" fails"}}},
                            {"nonce", nonce}});
            } else {
                send_frame(fd, 1,
                           {{"cmd", "SET_ACTIVITY"}, {"evt", nullptr}, {"data", activity_of(body)}, {"nonce", nonce}});
            }
        } else if (op == 3) {
            // A ping (op 3) is answered with a pong (op 4) that echoes its body. Other ops are
            // only recorded.
            send_frame(fd, 4, body);
        } else if (op == 2) {
            break;
        }
    }
    // The descriptor is closed under m_, so stop never shuts down a number that has already been
    // reused.
    std::lock_guard g(m_);
    std::erase(open_fds_, fd);
    ::close(fd);
}

std::vector<DiscordFrame> DiscordIpc::frames() {
    std::lock_guard g(m_);
    return frames_;
}

// Works on a copy from frames(), so it does not hold m_ while filtering.
std::vector<json> DiscordIpc::activities() {
    std::vector<json> out;
    for (const auto& f : frames())
        if (f.op == 1 && f.body.is_object() && f.body.value("cmd", "") == "SET_ACTIVITY")
            out.push_back(activity_of(f.body));
    return out;
}

int DiscordIpc::connections() {
    std::lock_guard g(m_);
    return connections_;
}

// done runs on the caller's thread every 10 ms. It is checked once more after the deadline passes,
// so it can still succeed at the last step.
bool DiscordIpc::wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace standin
