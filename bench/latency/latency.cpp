// A returning player's start as far from the services as players live: the test variant with
// each service on a loopback address of its own (127.0.0.2 the site, .3 the token endpoint,
// .4 user authentication, .5 XSTS, .6 the game services, .7 the session server, .8 the version
// manifest, .9 the files), a relay on each that delays every block by half a round trip, all
// relaying to the world on 127.0.0.1. For each round trip: start to the play screen (median),
// and when the site's replies to the screen's first requests had arrived, in round trips.
// The reference is the floor: the longest chain of the start's requests that wait on each other
// (start_chain), a round trip each and one more for each new connection's TLS 1.3 handshake,
// with the start at 0 ms added. Also how many connections each address saw during a start. Then the
// same for the road from ACCEPT on a found match to the game process, whose least round trips
// are the requests of the road that wait on each other.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "idle/session.hpp"
#include "latency/accept.hpp"
#include "latency/far.hpp"

using namespace std::chrono;
using far::give_up, far::world_log;

namespace {

constexpr int rounds = 3;
// A new connection's handshakes: TCP's is answered by the relay itself, on this machine, so
// only TLS 1.3's one round trip crosses the delay before the request can go.
constexpr int handshake_round_trips = 1;

// The start's requests in the order the code makes them, each sent only once the one before
// has its answer: the boot asks for the version document, then the updater (its own client)
// for the latest release; the boot's answer lets the page ask for the version document, then
// call the full install, which asks for it once more and then for the version manifest; the
// install's answer lets the page resume the saved sign-in: the refresh token to the token
// endpoint, its token to user authentication, that to XSTS, that to the game services for the
// game token; then the site's challenge, the profile with the game token, the join with the
// challenge, and the site login with the joined challenge, whose answer ends the start.
const std::vector<std::string> start_chain = {"GET /api/launcher/version",
                                              "GET /launcher/latest.json",
                                              "GET /api/launcher/version",
                                              "GET /api/launcher/version",
                                              "GET /mc/game/version_manifest_v2.json",
                                              "POST /oauth20_token.srf",
                                              "POST /user/authenticate",
                                              "POST /xsts/authorize",
                                              "POST /authentication/login_with_xbox",
                                              "POST /api/p2p/challenge",
                                              "GET /minecraft/profile",
                                              "POST /session/minecraft/join",
                                              "POST /api/launcher/login"};

struct Start {
    double ms;
    double lists_rt;                  // the site's replies after the screen, in round trips
    std::vector<far::Seen> requests;  // what the world saw during the start
    std::vector<int> connections;     // accepted on each address, far::first_address and on
};

Start one_start(const bench_session::Browser& app, milliseconds rtt) {
    auto relayed = far::relays(rtt);
    const auto before = world_log().size();
    std::string error;
    auto r = bench_session::start(app, &error);
    if (!r) give_up(error);
    const auto screen = steady_clock::now();
    // The screen's first requests are answered within a few round trips, well before the
    // next 2 s status poll.
    const auto window = std::max(rtt * 8, milliseconds(400));
    std::this_thread::sleep_for(window + milliseconds(300));
    auto all = world_log();
    bench_session::stop(*r);
    double last = 0;
    for (auto t : standin::reply_times(relayed.site()))
        if (t >= screen && t <= screen + window)
            last = std::max(last, duration<double, std::milli>(t - screen).count());
    Start s{r->start_ms, rtt.count() ? last / static_cast<double>(rtt.count()) : 0, {}, {}};
    s.requests.assign(all.begin() + static_cast<long>(before), all.end());
    for (auto& relay : relayed.each) s.connections.push_back(standin::accepted(*relay));
    return s;
}

struct Chain {
    std::vector<std::string> steps;  // each request, "new connection + " before one that opened it
    int round_trips = 0;
    int connections = 0;  // opened by a request of the chain
};

// start_chain found in the order of a start's log, a round trip per request and the handshake
// of each connection that the log shows for the first time at a request of the chain.
Chain chain_of(const std::vector<far::Seen>& requests) {
    Chain chain;
    std::set<int> seen;
    for (auto& q : requests) {
        const bool fresh = seen.insert(q.connection).second;
        if (chain.steps.size() == start_chain.size() || q.request != start_chain[chain.steps.size()]) continue;
        ++chain.round_trips;
        if (fresh) {
            ++chain.connections;
            chain.round_trips += handshake_round_trips;
        }
        chain.steps.push_back((fresh ? "new connection + " : "") + q.request);
    }
    if (chain.steps.size() < start_chain.size())
        give_up("the start's log lacks " + start_chain[chain.steps.size()] + " after " +
                std::to_string(chain.steps.size()) + " requests of the chain");
    return chain;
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
    std::vector<Start> last_start;  // of each round trip
    std::printf("round trip   start to the play screen (median of %d)   site replies after the screen\n", rounds);
    for (auto rtt : rtts) {
        std::vector<double> ms, lists;
        for (int i = 0; i < rounds; ++i) {
            auto s = one_start(app, rtt);
            ms.push_back(s.ms);
            lists.push_back(s.lists_rt);
            if (i + 1 == rounds) last_start.push_back(std::move(s));
        }
        start_ms.push_back(median(ms));
        lists_rt.push_back(median(lists));
        if (rtt.count())
            std::printf("%5lld ms     %7.0f ms                               within %.1f round trips\n",
                        static_cast<long long>(rtt.count()), start_ms.back(), lists_rt.back());
        else std::printf("%5lld ms     %7.0f ms\n", static_cast<long long>(rtt.count()), start_ms.back());
        std::fflush(stdout);
    }

    const std::size_t at_100 = 2;
    const Chain chain = chain_of(last_start[at_100].requests);
    std::printf(
        "round trips paid by a start (slope): %.1f; the floor: the longest chain of requests that wait on each "
        "other, %zu requests and %d new connections (TLS 1.3, one round trip each) = %d round trips (",
        far::slope(rtts, start_ms), chain.steps.size(), chain.connections, chain.round_trips);
    for (std::size_t i = 0; i < chain.steps.size(); ++i) std::printf("%s%s", i ? ", " : "", chain.steps[i].c_str());
    std::printf(")\n");
    for (std::size_t i = 1; i < rtts.size(); ++i) {
        const int n = chain_of(last_start[i].requests).round_trips;
        const double floor = n * static_cast<double>(rtts[i].count()) + start_ms[0];
        std::printf(
            "start at %lld ms: %.0f ms against the floor %d x %lld ms + the start at 0 ms = %.0f ms, ratio %.2f%s\n",
            static_cast<long long>(rtts[i].count()), start_ms[i], n, static_cast<long long>(rtts[i].count()), floor,
            start_ms[i] / floor, i == at_100 ? " (goal at most 1.05)" : "");
    }
    std::printf("connections each address saw in a start at 100 ms, the screen's first lists included:");
    const auto& connections = last_start[at_100].connections;
    for (std::size_t i = 0; i < connections.size(); ++i)
        std::printf("%s %s %d", i ? "," : "", far::host_names[i], connections[i]);
    std::printf("\n");
    std::printf("site replies after the screen at 100 ms: within %.1f round trips (goal at most 2)\n",
                lists_rt[at_100]);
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
