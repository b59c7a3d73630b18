#pragma once
// A port on 127.0.0.1 that was free a moment ago; and an https origin where nothing listens.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace closed_port_detail {

// A socket bound to a port the system chose, or -1.
inline int bound_socket(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0) ::close(fd);
        port = 0;
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

}  // namespace closed_port_detail

// Free for the caller to bind: a program that is handed it (the WebDriver) listens there.
inline int free_port() {
    int port = 0;
    if (int fd = closed_port_detail::bound_socket(port); fd >= 0) ::close(fd);
    return port;
}

// The port stays bound, never listening, while this lives: connections are refused, and no
// server that another test starts meanwhile can be handed the same port.
struct ClosedOrigin {
    int fd = -1, port = 0;
    ClosedOrigin() : fd(closed_port_detail::bound_socket(port)) {}
    ~ClosedOrigin() {
        if (fd >= 0) ::close(fd);
    }
    ClosedOrigin(const ClosedOrigin&) = delete;
    ClosedOrigin& operator=(const ClosedOrigin&) = delete;
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port); }
};
