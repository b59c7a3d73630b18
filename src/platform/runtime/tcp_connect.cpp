/*
 * Opens a TCP connection within one deadline that covers resolution and connecting. resolve runs
 * getaddrinfo on a detached thread that shares a Lookup with the caller; on timeout the caller
 * marks it abandoned, and the thread then frees its late answer itself. tcp_connect tries the
 * addresses in order with non-blocking sockets, each polled for the time left.
 */
#include "platform/runtime/tcp_connect.hpp"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace runtime {

namespace {

// Held by both sides through shared_ptr, so it outlives whichever finishes last; every field is
// touched only under m.
struct Lookup {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool abandoned = false;
    int rc = 0;
    addrinfo* list = nullptr;
};

struct AddrList {
    addrinfo* p = nullptr;
    ~AddrList() {
        if (p) freeaddrinfo(p);
    }
};

Result<addrinfo*> resolve(const std::string& host, std::uint16_t port, std::chrono::steady_clock::time_point deadline) {
    auto lk = std::make_shared<Lookup>();
    try {
        std::thread([lk, host, service = std::to_string(port)] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_flags = AI_NUMERICSERV;
            addrinfo* list = nullptr;
            int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
            std::lock_guard l(lk->m);
            // The caller has given up and will never take the list, so it is freed here.
            if (lk->abandoned) {
                if (list) freeaddrinfo(list);
                return;
            }
            lk->rc = rc;
            lk->list = list;
            lk->done = true;
            lk->cv.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        return fail(std::string("cannot start the resolver: ") + e.what());
    }
    std::unique_lock l(lk->m);
    // With a predicate, wait_until returns false only if done is still false at the deadline.
    if (!lk->cv.wait_until(l, deadline, [&] { return lk->done; })) {
        lk->abandoned = true;
        return fail("timed out resolving " + host);
    }
    if (lk->rc != 0) return fail(std::string(gai_strerror(lk->rc)) + " (" + host + ")");
    return lk->list;
}

int ms_left(std::chrono::steady_clock::time_point deadline) {
    // Rounded up so that 0.4 ms left gives 1, not 0, which would make poll return at once as a
    // timeout.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

std::optional<std::pair<std::string, std::uint16_t>> split_host_port(std::string_view text) {
    std::string_view host, port;
    if (text.starts_with('[')) {
        auto close = text.find(']');
        // "[::1]:80" gives host "::1" and port "80"; a missing ']' or anything but ':' right after
        // it is rejected.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return std::nullopt;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        // Splitting at the last colon keeps an unbracketed v6 address whole: "fe80::1:22" gives
        // host "fe80::1", port 22.
        auto colon = text.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (host.empty() || port.empty()) return std::nullopt;
    std::uint16_t n = 0;
    // from_chars into uint16_t fails on "70000" as out of range, and the end check rejects
    // trailing text such as "80x".
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), n);
    if (ec != std::errc() || end != port.data() + port.size()) return std::nullopt;
    return std::pair{std::string(host), n};
}

Result<int> tcp_connect(const std::string& host, std::uint16_t port, std::chrono::steady_clock::time_point deadline) {
    auto resolved = TRY(resolve(host, port, deadline));
    AddrList list{resolved};
    std::string last = "no address for " + host;
    for (addrinfo* a = list.p; a; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            last = std::strerror(errno);
            continue;
        }
        int rc = connect(fd, a->ai_addr, a->ai_addrlen);
        int err = rc == 0 ? 0 : errno;
        // A non-blocking connect reports EINPROGRESS; POLLOUT marks completion, and SO_ERROR then
        // holds its outcome.
        if (err == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int n;
            do n = poll(&p, 1, ms_left(deadline));
            while (n < 0 && errno == EINTR);
            // A poll timeout ends the whole attempt instead of trying the next address, because
            // the deadline is shared.
            if (n == 0) {
                close(fd);
                return fail("timed out connecting to " + host);
            }
            socklen_t len = sizeof err;
            if (n < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) err = errno;
        }
        if (err == 0) return fd;
        close(fd);
        last = std::strerror(err);
        if (std::chrono::steady_clock::now() >= deadline) return fail("timed out connecting to " + host);
    }
    return fail(last);
}

}  // namespace runtime
