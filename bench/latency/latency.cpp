// A returning player's start as far from the services as players live: the test variant with
// each service on a loopback address of its own (127.0.0.2 the site, .3 the token endpoint,
// .4 user authentication, .5 XSTS, .6 the game services, .7 the session server, .8 the version
// manifest, .9 the files), a relay on each that delays every block by half a round trip, all
// relaying to the world on 127.0.0.1. For each round trip: start to the play screen (median),
// and when the site's replies to the screen's first requests had arrived, in round trips.
// The reference: the least round trips of a start, from the world's request log (the first
// connection, then one per request of the start, each on a connection opened ahead), with
// the start at 0 ms added. Then the same for the road from ACCEPT on a found match to the game
// process, whose least round trips are the requests of the road that wait on each other.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "idle/session.hpp"
#include "latency/accept.hpp"
#include "latency/far.hpp"

using namespace std::chrono;
using far::give_up, far::world_requests;

namespace {

constexpr int rounds = 3;

struct Start {
    double ms;
    double lists_rt;                    // the site's replies after the screen, in round trips
    std::vector<std::string> requests;  // what the world saw during the start
};

Start one_start(const bench_session::Browser& app, milliseconds rtt) {
    auto relayed = far::relays(rtt);
    const auto before = world_requests().size();
    std::string error;
    auto r = bench_session::start(app, &error);
    if (!r) give_up(error);
    const auto screen = steady_clock::now();
    // The screen's first requests are answered within a few round trips, well before the
    // next 2 s status poll.
    const auto window = std::max(rtt * 8, milliseconds(400));
    std::this_thread::sleep_for(window + milliseconds(300));
    auto all = world_requests();
    bench_session::stop(*r);
    double last = 0;
    for (auto t : standin::reply_times(relayed.site()))
        if (t >= screen && t <= screen + window)
            last = std::max(last, duration<double, std::milli>(t - screen).count());
    Start s{r->start_ms, rtt.count() ? last / static_cast<double>(rtt.count()) : 0, {}};
    s.requests.assign(all.begin() + static_cast<long>(before), all.end());
    return s;
}

// The first connection's handshake (TCP, TLS), then one round trip per request up to the
// site login, which ends the sign-in; what follows is the screen's.
int least_round_trips(const std::vector<std::string>& requests) {
    int n = 2;
    for (auto& q : requests) {
        ++n;
        if (q == "POST /api/launcher/login") return n;
    }
    give_up("the start's log has no site login");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench-latency PROGRAM\n");
        return 2;
    }
    const bench_session::Browser app{"launcher", argv[1], "[data-view=play]"};
    {
        auto at_once = far::relays(milliseconds(0));
        std::string error;
        if (!bench_session::first_start(app.program, &error)) give_up(error);
    }

    const std::vector<milliseconds> rtts = {0ms, 50ms, 100ms, 200ms};
    std::vector<double> start_ms, lists_rt;
    std::vector<std::string> log_at_100;
    std::printf("round trip   start to the play screen (median of %d)   site replies after the screen\n", rounds);
    for (auto rtt : rtts) {
        std::vector<double> ms, lists;
        for (int i = 0; i < rounds; ++i) {
            auto s = one_start(app, rtt);
            ms.push_back(s.ms);
            lists.push_back(s.lists_rt);
            if (rtt == 100ms) log_at_100 = s.requests;
        }
        start_ms.push_back(median(ms));
        lists_rt.push_back(median(lists));
        if (rtt.count())
            std::printf("%5lld ms     %7.0f ms                               within %.1f round trips\n",
                        static_cast<long long>(rtt.count()), start_ms.back(), lists_rt.back());
        else std::printf("%5lld ms     %7.0f ms\n", static_cast<long long>(rtt.count()), start_ms.back());
        std::fflush(stdout);
    }

    const double paid = far::slope(rtts, start_ms);
    const int least = least_round_trips(log_at_100);
    const double reference = least * 100.0 + start_ms[0];
    std::printf("round trips paid by a start (slope): %.1f; the least: %d (", paid, least);
    for (std::size_t i = 0; i < log_at_100.size(); ++i) {
        std::printf("%s%s", i ? ", " : "", log_at_100[i].c_str());
        if (log_at_100[i] == "POST /api/launcher/login") break;
    }
    std::printf(")\n");
    std::printf(
        "start at 100 ms: %.0f ms against the least %d x 100 ms + the start at 0 ms = %.0f ms, ratio %.2f (goal at "
        "most 1.15)\n",
        start_ms[2], least, reference, start_ms[2] / reference);
    std::printf("site replies after the screen at 100 ms: within %.1f round trips (goal at most 2)\n", lists_rt[2]);
    std::fflush(stdout);

    // Accept to the game: one start a round trip, then `rounds` matches in it.
    std::vector<double> accept_ms;
    std::vector<std::string> chain_at_100;
    int early = 0;  // rounds whose game started before the quick check had its version document
    std::printf("round trip   accept to the game process (median of %d)\n", rounds);
    for (auto rtt : rtts) {
        auto relayed = far::relays(rtt);
        std::string error;
        auto r = bench_session::start(app, &error);
        if (!r) give_up(error);
        std::vector<double> ms;
        for (int i = 0; i < rounds; ++i) {
            auto a = accept_road::accept_to_game(*r);
            ms.push_back(a.ms);
            const auto chain = accept_road::chain(a.requests);
            if (chain.size() < accept_road::least_chain) ++early;
            if (rtt == 100ms && chain.size() > chain_at_100.size()) chain_at_100 = chain;
        }
        bench_session::stop(*r);
        accept_ms.push_back(median(ms));
        std::printf("%5lld ms     %7.0f ms\n", static_cast<long long>(rtt.count()), accept_ms.back());
        std::fflush(stdout);
    }
    const int least_to_game = static_cast<int>(chain_at_100.size());
    const double to_game_reference = least_to_game * 100.0 + accept_ms[0];
    std::printf("round trips paid from accept to the game (slope): %.1f; the least: %d (", far::slope(rtts, accept_ms),
                least_to_game);
    for (std::size_t i = 0; i < chain_at_100.size(); ++i) std::printf("%s%s", i ? ", " : "", chain_at_100[i].c_str());
    std::printf(")\n");
    if (early)
        std::printf(
            "%d of %zu rounds started the game before the quick check's version document: the launch took "
            "the operation lock first\n",
            early, rounds * rtts.size());
    std::printf(
        "accept to the game at 100 ms: %.0f ms against the least %d x 100 ms + accept to the game at 0 ms = %.0f ms, "
        "ratio %.2f\n",
        accept_ms[2], least_to_game, to_game_reference, accept_ms[2] / to_game_reference);
    return 0;
}
