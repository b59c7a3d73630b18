#include "far.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <httplib.h>
#include "median.hpp"

namespace far {

using namespace std::chrono;

void give_up(const std::string& why) {
    std::fprintf(stderr, "bench-latency: %s\n", why.c_str());
    std::exit(1);
}

double slope(const std::vector<milliseconds>& rtts, const std::vector<double>& ms) {
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < rtts.size(); ++i) mx += rtts[i].count(), my += ms[i];
    mx /= rtts.size();
    my /= rtts.size();
    double sxy = 0, sxx = 0;
    for (std::size_t i = 0; i < rtts.size(); ++i) {
        sxy += (rtts[i].count() - mx) * (ms[i] - my);
        sxx += (rtts[i].count() - mx) * (rtts[i].count() - mx);
    }
    // For rtts 0 and 100 ms with times 50 and 250 ms: means 50 and 150, sxy 10000, sxx 5000, slope
    // 2.
    return sxy / sxx;
}

namespace {

int world_port() {
    const std::string origin = KAM_TEST_ORIGIN;
    // The port is what follows the origin's last colon: an origin ending in :8443 gives 8443.
    return std::stoi(origin.substr(origin.rfind(':') + 1));
}

// One request to the world itself, past the relays.
httplib::Result to_world(const char* method, const std::string& path) {
    httplib::SSLClient c("127.0.0.1", world_port());
    c.set_ca_cert_path(KAM_TEST_CA_FILE);
    return std::string_view(method) == "POST" ? c.Post(path, "", "application/json") : c.Get(path);
}

}  // namespace

nlohmann::json world_get(const std::string& path) {
    auto r = to_world("GET", path);
    if (!r || r->status != 200) give_up("cannot read the world's " + path);
    // Parsing without exceptions marks bad JSON as discarded instead of throwing.
    auto body = nlohmann::json::parse(r->body, nullptr, false);
    if (body.is_discarded()) give_up("the world's " + path + " is no JSON");
    return body;
}

void world_post(const std::string& path) {
    auto r = to_world("POST", path);
    if (!r || r->status != 200) give_up("the world refused " + path);
}

std::vector<Seen> world_log() {
    auto log = world_get("/_world/log");
    std::vector<Seen> out;
    for (auto& q : log["requests"])
        out.push_back({q.value("method", "") + " " + q.value("path", ""), q.value("connection", 0),
                       steady_clock::time_point(microseconds(q.value("at_us", std::int64_t{0})))});
    return out;
}

std::vector<std::string> world_requests() {
    std::vector<std::string> out;
    for (auto& q : world_log()) out.push_back(q.request);
    return out;
}

Relays relays(milliseconds rtt) {
    Relays r;
    for (int n = first_address; n <= last_address; ++n)
        r.each.push_back(standin::start_relay({.listen_host = "127.0.0." + std::to_string(n),
                                               .listen_port = world_port(),
                                               .target_port = world_port(),
                                               .one_way = duration_cast<microseconds>(rtt) / 2}));
    return r;
}

}  // namespace far
