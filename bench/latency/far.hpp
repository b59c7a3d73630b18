#pragma once
// What the latency benchmark's measures share: the world's control routes and request log on
// 127.0.0.1, the delaying relays on every service's own address, medians and the slope of
// times against the round trip.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "median.hpp"
#include "standin/relay.hpp"

namespace far {

constexpr int first_address = 2, last_address = 9;

[[noreturn]] void give_up(const std::string& why);
// The least-squares slope of `ms` against `rtts`: how many round trips a road pays.
double slope(const std::vector<std::chrono::milliseconds>& rtts, const std::vector<double>& ms);

nlohmann::json world_get(const std::string& path);
void world_post(const std::string& path);
// The world's request log so far: method and path of each request, and the client's port
// of its connection (one value per connection), and when it arrived.
struct Seen {
    std::string request;
    int connection = 0;
    std::chrono::steady_clock::time_point at;
};
std::vector<Seen> world_log();
// Only method and path.
std::vector<std::string> world_requests();

struct Relays {
    std::vector<std::shared_ptr<standin::Relay>> each;  // first_address and on
    const standin::Relay& site() const { return *each.front(); }
};
// What is behind each address, first_address and on.
inline constexpr const char* host_names[] = {"site",          "token endpoint", "user authentication", "XSTS",
                                             "game services", "session server", "version manifest",    "files"};
// A relay on every service's address, each way half of `rtt`.
Relays relays(std::chrono::milliseconds rtt);

}  // namespace far
