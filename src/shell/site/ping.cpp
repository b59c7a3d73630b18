// `ping`: how long a TCP connection to a game server takes.
#include <unistd.h>

#include "platform/runtime/tcp_connect.hpp"
#include "shell/site/commands.hpp"

std::optional<std::int64_t> ping(const std::string& host) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    auto target = runtime::split_host_port(host);
    if (!target) return std::nullopt;
    // One limit for resolving and connecting together.
    auto fd = runtime::tcp_connect(target->first, target->second, start + std::chrono::seconds(2));
    if (!fd) return std::nullopt;
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start);
    ::close(*fd);
    return took.count();
}
