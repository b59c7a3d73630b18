/*
 * Forwards loopback TCP connections to a target, holding every block for the configured one-way
 * time in each direction. For each accepted client the accept thread opens one target connection
 * and starts two pump threads, one per direction. The pumps share the Relay: its mutex guards the
 * socket, thread, upstream-port and reply-time lists and the count, while stopping and cut_armed
 * are atomics every pump reads. cut_open and cut_next_sender let a test make connections fail by
 * reset. The destructor stops the acceptor, then shuts every socket so each pump leaves its wait
 * before being joined.
 */
#include "standin/relay.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace standin {

using Clock = std::chrono::steady_clock;

struct Relay {
    RelayOptions o;
    int listen_fd = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    mutable std::mutex m;
    std::vector<int> fds;  // every connection's sockets, shut down at the stop
    std::vector<std::thread> threads;
    // The relay's own local port of each target connection, in the order they were opened.
    std::vector<int> upstream;
    // One time per block written toward a client.
    std::vector<Clock::time_point> replies;
    int accepted = 0;
    // Set by cut_next_sender; cleared by the exchange in whichever client-to-target pump next
    // receives bytes, so each arming cuts exactly one connection.
    std::atomic<bool> cut_armed{false};
    std::thread acceptor;

    // The listener is shut first so no connection is added after the sockets below are shut.
    // Shutting every socket wakes each pump's poll or recv, so the joins return; the descriptors
    // are closed only after that.
    ~Relay() {
        stopping = true;
        ::shutdown(listen_fd, SHUT_RDWR);
        if (acceptor.joinable()) acceptor.join();
        {
            std::lock_guard l(m);
            for (int fd : fds) ::shutdown(fd, SHUT_RDWR);
        }
        for (auto& t : threads) t.join();
        for (int fd : fds) ::close(fd);
        ::close(listen_fd);
    }
};

namespace {

// Only dotted IPv4 text is accepted; a host name throws.
sockaddr_in address(const std::string& host, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) throw std::runtime_error("relay: bad address " + host);
    return a;
}

// send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into a
// false return instead of a SIGPIPE.
bool write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Used by cut_open on every socket and by pump on a single client socket.
void reset(int fd) {
    linger l{1, 0};  // a reset, not an orderly close
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::shutdown(fd, SHUT_RDWR);
}

// Copies `from` to `to`, each block leaving one delay after it arrived; passes the end on.
void pump(Relay& r, int from, int to, bool toward_client) {
    // Each received block is kept with the time it may leave. The delay is the same for all
    // blocks, so the front block is always the first due and order is kept.
    std::deque<std::pair<Clock::time_point, std::string>> due;
    bool ended = false;
    char buf[65536];
    while (!r.stopping) {
        if (ended && due.empty()) break;
        // With nothing held, poll waits indefinitely. Otherwise it waits only until the front
        // block is due, rounded up so it never wakes early: 2.3 ms left gives a 3 ms wait.
        int wait = -1;
        if (!due.empty()) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(due.front().first - Clock::now()).count();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        // Once the source has ended nothing more can arrive, so the thread sleeps until the next
        // block is due instead of polling.
        if (ended) {
            if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        } else {
            pollfd p{from, POLLIN, 0};
            int n = ::poll(&p, 1, wait);
            if (n < 0 && errno != EINTR) break;
            if (n > 0) {
                ssize_t got = ::recv(from, buf, sizeof buf, 0);
                if (got < 0 && errno == EINTR) continue;
                // Both an orderly end (0) and an error end reading, but blocks already held still
                // go out.
                if (got <= 0) ended = true;
                else if (!toward_client && r.cut_armed.exchange(false)) {
                    reset(from);
                    ::shutdown(to, SHUT_RDWR);
                    return;
                } else due.emplace_back(Clock::now() + r.o.one_way, std::string(buf, static_cast<std::size_t>(got)));
            }
        }
        while (!due.empty() && due.front().first <= Clock::now()) {
            // A failed write ends this direction at once; blocks still held are discarded.
            if (!write_all(to, due.front().second)) return;
            due.pop_front();
            // One entry per block written, so a reply that arrives in several reads gives several
            // times.
            if (toward_client) {
                std::lock_guard l(r.m);
                r.replies.push_back(Clock::now());
            }
        }
    }
    ::shutdown(to, SHUT_WR);
}

// The client socket is counted and recorded before the target is dialled. A failed connect
// therefore still counts as accepted, and its client socket is shut rather than left open.
void accept_loop(Relay& r) {
    for (;;) {
        int c = ::accept4(r.listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        if (r.stopping) {
            ::close(c);
            return;
        }
        int yes = 1;
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        std::lock_guard l(r.m);
        r.fds.push_back(c);
        ++r.accepted;
        // The connect blocks while the mutex is held, so queries and the next accept wait for the
        // target to answer.
        int up = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        auto target = address(r.o.target_host, r.o.target_port);
        if (up < 0 || ::connect(up, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
            if (up >= 0) ::close(up);
            ::shutdown(c, SHUT_RDWR);
            continue;
        }
        setsockopt(up, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        sockaddr_in mine{};
        socklen_t len = sizeof mine;
        getsockname(up, reinterpret_cast<sockaddr*>(&mine), &len);
        // The local port the target sees as this connection's peer.
        r.upstream.push_back(ntohs(mine.sin_port));
        r.fds.push_back(up);
        // The first pump carries client bytes and honours cut_armed; the second carries target
        // bytes and records reply times.
        r.threads.emplace_back(pump, std::ref(r), c, up, false);
        r.threads.emplace_back(pump, std::ref(r), up, c, true);
    }
}

}  // namespace

std::shared_ptr<Relay> start_relay(RelayOptions options) {
    auto r = std::make_shared<Relay>();
    r->o = std::move(options);
    r->listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    // SO_REUSEADDR lets a fixed listen_port be bound again while an earlier socket on it is still
    // in TIME_WAIT.
    setsockopt(r->listen_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    auto a = address(r->o.listen_host, r->o.listen_port);
    socklen_t len = sizeof a;
    if (::bind(r->listen_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(r->listen_fd, 1024) != 0 ||
        ::getsockname(r->listen_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("relay: cannot listen on " + r->o.listen_host + ":" +
                                 std::to_string(r->o.listen_port));
    // With listen_port 0 this is the port the kernel picked.
    r->port = ntohs(a.sin_port);
    r->acceptor = std::thread(accept_loop, std::ref(*r));
    return r;
}

int port(const Relay& relay) {
    return relay.port;
}

int accepted(const Relay& relay) {
    std::lock_guard l(relay.m);
    return relay.accepted;
}

// Resets both sockets of every connection accepted so far, including ones already ended. Their
// pumps then see reads end or writes fail.
void cut_open(Relay& relay) {
    std::lock_guard l(relay.m);
    for (int fd : relay.fds) reset(fd);
}

// Applies to the next client bytes on any connection, one open now or one accepted later.
void cut_next_sender(Relay& relay) {
    relay.cut_armed = true;
}

std::vector<int> upstream_ports(const Relay& relay) {
    std::lock_guard l(relay.m);
    return relay.upstream;
}

std::vector<std::chrono::steady_clock::time_point> reply_times(const Relay& relay) {
    std::lock_guard l(relay.m);
    return relay.replies;
}

}  // namespace standin
