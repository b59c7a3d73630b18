// Opening TCP connections ahead, and handing them to the transfers that need them.
#include "platform/http/ahead.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/http/client.hpp"
#include "platform/http/origin.hpp"
#include "platform/runtime/tcp_connect.hpp"

namespace http {
namespace ahead {
namespace {

using std::chrono::steady_clock;

// Servers give a connection that has not begun its TLS handshake less time than an idle one;
// one older than this is not worth handing over.
constexpr auto max_age = std::chrono::seconds(20);
constexpr auto connect_limit = std::chrono::seconds(15);

// Open, with nothing to read: a readable socket that sent nothing has been closed by the peer.
bool still_open(int fd) {
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    int n;
    do n = poll(&p, 1, 0);
    while (n < 0 && errno == EINTR);
    return n == 0;
}

bool same_peer(const Socket& s, const sockaddr* peer, socklen_t len) {
    return s.peer_len == len && std::memcmp(&s.peer, peer, len) == 0;
}

struct Target {
    std::string origin, host;
    std::uint16_t port = 0;
};

std::optional<Target> target_of(const std::string& url) {
    auto o = origin_of(url);
    if (!o || o->scheme != "https") return std::nullopt;
    std::string host = o->host;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return Target{o->scheme + "://" + o->host + ":" + o->port, host,
                  static_cast<std::uint16_t>(std::atoi(o->port.c_str()))};
}

void close_stale(Pool& pool) {
    const auto now = steady_clock::now();
    std::erase_if(pool.ready, [&](const Socket& s) {
        if (now - s.opened < max_age && still_open(s.fd)) return false;
        ::close(s.fd);
        return true;
    });
}

// One connect; a failure leaves nothing behind: the request opens its own as it always did.
void connect_one(Pool& pool, const Target& t) {
    auto fd = runtime::tcp_connect(t.host, t.port, steady_clock::now() + connect_limit);
    Socket s;
    s.origin = t.origin;
    s.peer_len = sizeof s.peer;
    const bool ok = fd && getpeername(*fd, reinterpret_cast<sockaddr*>(&s.peer), &s.peer_len) == 0;
    std::lock_guard l(pool.m);
    --pool.opening[t.origin];
    if (!ok) {
        if (fd) ::close(*fd);
        return;
    }
    s.fd = *fd;
    s.opened = steady_clock::now();
    pool.ready.push_back(s);
}

}  // namespace

Pool::~Pool() {
    for (auto& s : ready) ::close(s.fd);
}

int take(Pool& pool, const sockaddr* peer, socklen_t len) {
    std::lock_guard l(pool.m);
    close_stale(pool);
    auto it = std::ranges::find_if(pool.ready, [&](const Socket& s) { return same_peer(s, peer, len); });
    if (it == pool.ready.end()) return -1;
    const int fd = it->fd;
    pool.ready.erase(it);
    return fd;
}

}  // namespace ahead

int open_ahead(const Client& client, const std::string& url, int count) {
    if (!client.state) return 0;
    auto t = ahead::target_of(url);
    if (!t) return 0;
    auto& pool = ahead_pool(*client.state);
    // An idle handle that last spoke to the origin keeps its connection: that one is ready too.
    const int idle = idle_handles_for(*client.state, t->origin);
    int missing = 0;
    {
        std::lock_guard l(pool.m);
        ahead::close_stale(pool);
        const int ready = static_cast<int>(std::ranges::count(pool.ready, t->origin, &ahead::Socket::origin));
        missing = std::max(0, count - ready - idle - pool.opening[t->origin]);
        pool.opening[t->origin] += missing;
    }
    std::vector<std::thread> connects;
    for (int i = 0; i < missing; ++i) {
        try {
            connects.emplace_back([&pool, &t] { ahead::connect_one(pool, *t); });
        } catch (const std::system_error&) {  // no thread to spare: that one is not opened ahead
            std::lock_guard l(pool.m);
            --pool.opening[t->origin];
        }
    }
    for (auto& c : connects) c.join();
    std::lock_guard l(pool.m);
    return static_cast<int>(std::ranges::count(pool.ready, t->origin, &ahead::Socket::origin)) + idle;
}

void open_ahead_in_background(const Client& client, std::vector<std::string> urls, int count) {
    for (auto& url : urls) {
        try {
            std::thread([client, url = std::move(url), count] { open_ahead(client, url, count); }).detach();
        } catch (const std::system_error&) {  // best effort: the requests open their own
        }
    }
}

}  // namespace http
