// A returning player's start as far from the services as players live: the test variant with
// each service on a loopback address of its own (127.0.0.2 the site, .3 the token endpoint,
// .4 user authentication, .5 XSTS, .6 the game services, .7 the session server, .8 the version
// manifest, .9 the files), a relay on each that delays every block by half a round trip, all
// relaying to the world on 127.0.0.1. For each round trip: start to the play screen (median),
// and when the site's replies to the screen's first requests had arrived, in round trips.
// The reference is the floor: the longest chain of the start's requests that wait on each other
// (start_chain), a round trip each and one more for each new connection's TLS 1.3 handshake,
// and the local time on that chain measured at 0 ms from the world's request log (see Floor).
// Also how many connections each address saw during a start. Then the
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
#include "standin/world/world.hpp"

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
const std::vector<std::string> start_chain = [] {
    std::vector<std::string> chain = {"GET /api/launcher/version", "GET /launcher/latest.json",
                                      "GET /api/launcher/version", "GET /api/launcher/version",
                                      "GET /mc/game/version_manifest_v2.json"};
    // The sign-in's own chain, without the authorize page that a saved sign-in skips.
    const auto& sign_in = world::sign_in_chain();
    chain.insert(chain.end(), sign_in.begin() + 1, sign_in.end());
    return chain;
}();

struct Start {
    double ms;
    double lists_rt;                  // the site's replies after the screen, in round trips
    std::vector<far::Seen> requests;  // what the world saw during the start
    std::vector<int> connections;     // accepted on each address, far::first_address and on
    steady_clock::time_point began, screen;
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
    Start s{r->start_ms, rtt.count() ? last / static_cast<double>(rtt.count()) : 0, {}, {}, r->began, screen};
    s.requests.assign(all.begin() + static_cast<long>(before), all.end());
    for (auto& relay : relayed.each) s.connections.push_back(standin::accepted(*relay));
    return s;
}

struct Step {
    std::string request;  // "new connection + " before one that opened it
    int round_trips = 1;
    steady_clock::time_point at;  // arrival at the world
};

// start_chain found in the order of a start's log, a round trip per request and the handshake
// of each connection that the log shows for the first time at a request of the chain.
std::vector<Step> chain_of(const std::vector<far::Seen>& requests) {
    std::vector<Step> chain;
    std::set<int> seen;
    for (auto& q : requests) {
        const bool fresh = seen.insert(q.connection).second;
        if (chain.size() == start_chain.size() || q.request != start_chain[chain.size()]) continue;
        chain.push_back(
            {(fresh ? "new connection + " : "") + q.request, 1 + (fresh ? handshake_round_trips : 0), q.at});
    }
    if (chain.size() < start_chain.size())
        give_up("the start's log lacks " + start_chain[chain.size()] + " after " + std::to_string(chain.size()) +
                " requests of the chain");
    return chain;
}

int round_trips(const std::vector<Step>& chain, std::size_t from, std::size_t to) {
    int n = 0;
    for (std::size_t i = from; i < to; ++i) n += chain[i].round_trips;
    return n;
}

double ms_between(steady_clock::time_point a, steady_clock::time_point b) {
    return duration<double, std::milli>(b - a).count();
}

// The local time of a start on its chain: before the first request, before each request once
// the one before has its answer, and after the last answer to the screen. A request reaches
// the world half a round trip after it leaves (and a handshake's round trip later on a new
// connection), its answer the program half a round trip after it arrived.
struct Local {
    double lead = 0;
    std::vector<double> before;  // of each request after the first
    double tail = 0;
    double to_next = 0;  // at 0 ms: from the last request of the chain to the next one the page sent
};

Local local_of(const Start& s, milliseconds rtt) {
    const auto chain = chain_of(s.requests);
    const double d = static_cast<double>(rtt.count());
    Local l{ms_between(s.began, chain.front().at) - (chain.front().round_trips - 0.5) * d,
            {},
            ms_between(chain.back().at, s.screen) - 0.5 * d};
    for (std::size_t i = 1; i < chain.size(); ++i)
        l.before.push_back(ms_between(chain[i - 1].at, chain[i].at) - chain[i].round_trips * d);
    auto next = s.screen;
    for (auto& q : s.requests)
        if (q.at > chain.back().at) next = std::min(next, q.at);
    l.to_next = ms_between(chain.back().at, next);
    return l;
}

// The page boots beside the boot's requests, and its first two requests, its own version
// document and the install's, each wait for the boot's answer and for the page: at 0 ms the
// page's boot ends before the one or the other, so their local time there is no work on the
// chain. The floor takes the later of the two branches, the boot's (its local time at 0 ms and
// the round trips up to the install's request) and the page's boot (when the install's request
// went at 0 ms), then the rest of the chain: its round trips and its local time at 0 ms. After
// the last answer the page asks for the screen's lists and shows the screen; at 0 ms their
// answers come back and are handled while the screen is drawn, with a round trip only after it,
// so of that time the floor takes only what went before the page's next request.
constexpr std::size_t page_first = 2, page_last = 3;  // in start_chain

struct Floor {
    double lead, boot, page, rest, tail;  // ms at 0 ms, medians of the rounds
    int boot_round_trips, rest_round_trips;
    double at(milliseconds rtt) const {
        const double d = static_cast<double>(rtt.count());
        return std::max(lead + boot + boot_round_trips * d, page) + rest_round_trips * d + rest + tail;
    }
};

Floor floor_of(const std::vector<Start>& at_0) {
    std::vector<double> lead, boot, page, rest, tail;
    for (auto& s : at_0) {
        const auto l = local_of(s, 0ms);
        lead.push_back(l.lead);
        double b = 0, r = 0;
        for (std::size_t i = 1; i <= l.before.size(); ++i) {
            if (i < page_first) b += l.before[i - 1];
            if (i > page_last) r += l.before[i - 1];
        }
        boot.push_back(b);
        rest.push_back(r);
        page.push_back(ms_between(s.began, chain_of(s.requests)[page_last].at));
        tail.push_back(l.to_next);
    }
    const auto chain = chain_of(at_0.front().requests);
    return {median(lead),
            median(boot),
            median(page),
            median(rest),
            median(tail),
            round_trips(chain, 0, page_last),
            round_trips(chain, page_last, chain.size())};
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
    std::printf("round trip   start to the play screen (median of %d)   site replies after the screen\n", rounds);
    // The rounds go through the round trips in turn, so that a change in the machine's load
    // falls on each of them alike.
    std::vector<std::vector<Start>> starts(rtts.size());
    for (int i = 0; i < rounds; ++i)
        for (std::size_t k = 0; k < rtts.size(); ++k) starts[k].push_back(one_start(app, rtts[k]));
    for (std::size_t k = 0; k < rtts.size(); ++k) {
        std::vector<double> ms, lists;
        for (auto& s : starts[k]) ms.push_back(s.ms), lists.push_back(s.lists_rt);
        start_ms.push_back(median(ms));
        lists_rt.push_back(median(lists));
        if (rtts[k].count())
            std::printf("%5lld ms     %7.0f ms                               within %.1f round trips\n",
                        static_cast<long long>(rtts[k].count()), start_ms.back(), lists_rt.back());
        else std::printf("%5lld ms     %7.0f ms\n", static_cast<long long>(rtts[k].count()), start_ms.back());
    }
    std::fflush(stdout);
    const auto& at_0 = starts[0];
    std::vector<Start> last_start;  // of each round trip
    for (auto& each : starts) last_start.push_back(each.back());

    const std::size_t at_100 = 2;
    const auto chain = chain_of(last_start[at_100].requests);
    const auto local_0 = local_of(last_start[0], 0ms), local_100 = local_of(last_start[at_100], 100ms);
    std::printf(
        "round trips paid by a start (slope): %.1f; the chain of requests that wait on each other, each with its "
        "round trips (a new connection's TLS 1.3 handshake one more) and the local time before it at 0 ms and at "
        "100 ms, from the world's log:\n",
        far::slope(rtts, start_ms));
    for (std::size_t i = 0; i < chain.size(); ++i)
        std::printf("  %d  %7.1f  %7.1f ms  %s\n", chain[i].round_trips, i ? local_0.before[i - 1] : local_0.lead,
                    i ? local_100.before[i - 1] : local_100.lead, chain[i].request.c_str());
    std::printf(
        "     %7.1f  %7.1f ms  after the last answer to the screen (at 0 ms %.1f ms to the page's next request)\n",
        local_0.tail, local_100.tail, local_0.to_next);
    const Floor floor = floor_of(at_0);
    std::printf(
        "the floor (terms at 0 ms, medians of %d): max(%.0f ms to the first request + %.0f ms between the boot's + "
        "%d round trips, %.0f ms to the install's request) + %d round trips + %.0f ms between the rest + %.0f ms "
        "to the page's next request\n",
        rounds, floor.lead, floor.boot, floor.boot_round_trips, floor.page, floor.rest_round_trips, floor.rest,
        floor.tail);
    for (std::size_t i = 1; i < rtts.size(); ++i)
        std::printf("start at %lld ms: %.0f ms against the floor %.0f ms, ratio %.2f%s\n",
                    static_cast<long long>(rtts[i].count()), start_ms[i], floor.at(rtts[i]),
                    start_ms[i] / floor.at(rtts[i]), i == at_100 ? " (goal at most 1.05)" : "");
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
