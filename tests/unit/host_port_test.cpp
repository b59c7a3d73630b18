// "host:port" as the page writes a game server's address.
#include <gtest/gtest.h>

#include "platform/runtime/tcp_connect.hpp"

// Each text either splits into host and port or gives nullopt; "::1:25565" splits at its last
// colon, brackets must be followed by ":port", and 65536, a sign, trailing letters or an empty
// part are refused.
TEST(HostPort, Table) {
    using P = std::optional<std::pair<std::string, std::uint16_t>>;
    struct Case {
        const char* text;
        P want;
    } cases[] = {
        {"eu.example.net:25565", P{{"eu.example.net", 25565}}},
        {"127.0.0.1:1", P{{"127.0.0.1", 1}}},
        {"[::1]:25565", P{{"::1", 25565}}},
        {"::1:25565", P{{"::1", 25565}}},
        {"host", std::nullopt},
        {"host:", std::nullopt},
        {":25565", std::nullopt},
        {"host:65536", std::nullopt},
        {"host:-1", std::nullopt},
        {"host:25565x", std::nullopt},
        {"[::1]", std::nullopt},
        {"[::1]25565", std::nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(runtime::split_host_port(c.text), c.want) << c.text;
}
