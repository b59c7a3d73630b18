// `ping` against real sockets on this machine.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "shell/site/commands.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

// Opens a TCP listening socket on the loopback address of the given family. The address is left at
// port 0 so the kernel picks a free port. On any failure fd is -1 and port stays 0, and the
// destructor then closes nothing.
struct Listener {
    int fd = -1;
    int port = 0;
    Listener(int family, int backlog) {
        fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage ss{};
        socklen_t len;
        if (family == AF_INET6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            len = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&ss);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            len = sizeof *a;
        }
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || listen(fd, backlog) != 0) {
            if (fd >= 0) close(fd);
            fd = -1;
            return;
        }
        // Because the bind asked for port 0, the port the kernel chose is read back here in
        // network order and converted with ntohs.
        getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
        port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                                        : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    }
    ~Listener() {
        if (fd >= 0) close(fd);
    }
};

// A port nobody listens on: bound, then closed.
int closed_port() {
    // The Listener is destroyed on return and its socket closed, so the port had a listener a
    // moment ago and now has none: connecting to it should be refused.
    Listener l(AF_INET, 1);
    return l.port;
}

// Each call is timed. A found answer may not exceed the call's own elapsed milliseconds. A failure
// must come well under 1900 ms, so a refused port, a missing, empty or out-of-range port, a name
// under .invalid and an empty host must each fail without waiting for a timeout.
TEST(Ping, Table) {
    Listener open4(AF_INET, 16);
    ASSERT_GE(open4.fd, 0);
    struct Case {
        std::string host;
        bool answers;
    } cases[] = {
        {"127.0.0.1:" + std::to_string(open4.port), true},
        {"localhost:" + std::to_string(open4.port), true},
        {"127.0.0.1:" + std::to_string(closed_port()), false},
        {"127.0.0.1", false},
        {"127.0.0.1:", false},
        {"127.0.0.1:99999", false},
        {"no-such-host.invalid:25565", false},
        {"", false},
    };
    for (auto& c : cases) {
        auto t0 = clock_type::now();
        auto ms = ping(c.host);
        auto took = clock_type::now() - t0;
        EXPECT_EQ(ms.has_value(), c.answers) << c.host;
        if (ms) {
            EXPECT_GE(*ms, 0) << c.host;
            EXPECT_LE(*ms, std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) << c.host;
        } else {
            EXPECT_LT(took, std::chrono::milliseconds(1900)) << c.host << ": failures are at once";
        }
    }
}

TEST(Ping, Ipv6Literals) {
    Listener open6(AF_INET6, 16);
    if (open6.fd < 0) GTEST_SKIP() << "no IPv6 loopback here";
    // The same loopback port must answer both as a bracketed literal and bare, with the text after
    // the last colon taken as the port.
    EXPECT_TRUE(ping("[::1]:" + std::to_string(open6.port)).has_value());
    EXPECT_TRUE(ping("::1:" + std::to_string(open6.port)).has_value());
}

// With a backlog of 0 the queue fills after few connections, so ping's connect can neither
// complete nor be refused and must run into its own time limit.
TEST(Ping, FullBacklogGivesNullAfterTheLimit) {
    Listener full(AF_INET, 0);
    ASSERT_GE(full.fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(full.port));
    // Fill the accept queue until a connection no longer completes.
    std::vector<int> held;
    // Non-blocking connects, at most 64. A poll that sees no writability within 300 ms returns 0,
    // meaning this connection did not complete, so the queue is taken as full.
    for (int i = 0; i < 64; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        held.push_back(fd);
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, 300) == 0) break;
    }
    auto t0 = clock_type::now();
    auto ms = ping("127.0.0.1:" + std::to_string(full.port));
    auto took = clock_type::now() - t0;
    // The held sockets are closed only after the timed ping, so the queue stays full while it
    // runs.
    for (int fd : held) close(fd);
    EXPECT_FALSE(ms.has_value());
    // At least 1900 ms shows the failure came from the time limit, not at once; under 20 s bounds
    // that limit.
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_LT(took, std::chrono::seconds(20));
}

}  // namespace
