#pragma once
// A TCP connection opened within a deadline that covers name resolution too: the resolver
// (which may block for ever) runs on a helper thread that is left behind when time runs out.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/core/error.hpp"

namespace runtime {

// "host:port", "[v6 address]:port" or "v6:address:port" (split at the last colon).
std::optional<std::pair<std::string, std::uint16_t>> split_host_port(std::string_view text);

// Resolves `host` and connects to the first of its addresses that accepts, in resolver
// order. The answer is the connected socket (close-on-exec), the caller's to close.
Result<int> tcp_connect(const std::string& host, std::uint16_t port, std::chrono::steady_clock::time_point deadline);

}  // namespace runtime
