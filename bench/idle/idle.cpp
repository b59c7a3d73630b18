// The play screen of a signed-in player with everything installed, against a bare WebKitGTK
// window showing a static page, both driven through WebKitWebDriver:
//   start: from just before the session request to the play screen (or the window's `p`),
//          median of a few rounds each;
//   idle:  CPU time and mean resident memory of the browser and every process below it (web
//          and network processes; not the driver) over SECONDS, the status poll running;
//   in game: the same for the program while a free-play game runs and its window is hidden
//          (the game itself left out), the polls still running.
// Runs on the current display beside the world; bench/idle/run starts both offline.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "process_tree.hpp"
#include "session.hpp"
#include "median.hpp"

using namespace std::chrono;
using bench_session::Browser;

namespace {

constexpr int rounds = 5;
constexpr int settle_s = 10;  // after the screen shows: first requests and images done

[[noreturn]] void give_up(const std::string& why) {
    std::fprintf(stderr, "bench-idle: %s\n", why.c_str());
    std::exit(1);
}

// Status polls the world has answered so far (-1 when its log cannot be read).
int status_polls() {
    const std::string origin = KAM_TEST_ORIGIN;
    httplib::SSLClient c("127.0.0.1", std::stoi(origin.substr(origin.rfind(':') + 1)));
    c.set_ca_cert_path(KAM_TEST_CA_FILE);
    auto r = c.Get("/_world/log");
    if (!r || r->status != 200) return -1;
    auto log = nlohmann::json::parse(r->body, nullptr, false);
    if (log.is_discarded()) return -1;
    int n = 0;
    for (auto& q : log["requests"]) n += q.value("method", "") == "GET" && q.value("path", "") == "/api/launcher/me";
    return n;
}

double start_ms(const Browser& b) {
    std::string error;
    auto r = bench_session::start(b, &error);
    if (!r) give_up(error);
    bench_session::stop(*r);
    return r->start_ms;
}

struct Idle {
    double cpu_s;
    double rss_mib;  // mean over the window
    int polls;       // status polls answered during the window
    std::map<std::string, double> cpu_by_name;
    std::map<std::string, double> browser_cpu_by_thread;  // the browser process alone
};

// Processes of the tree that are not the browser's own: the game it started.
const std::set<std::string> not_ours = {"java"};

// Measures `b` over `window_s` once its screen shows and `then` (if any) has put it in the
// state to measure.
Idle idle(const Browser& b, int window_s, const std::function<bool(bench_session::Running&)>& then = {}) {
    std::string error;
    auto r = bench_session::start(b, &error);
    if (!r) give_up(error);
    if (then && !then(*r)) give_up(std::string(b.name) + ": could not reach the state to measure");
    std::this_thread::sleep_for(seconds(settle_s));
    // From here on nobody talks to the driver: what is spent is the browser's own.
    const int polls_before = status_polls();
    const auto before = process_tree::cpu_s(r->pid);
    const auto threads_before = process_tree::thread_cpu_s(r->pid);
    std::map<int, double> after;
    std::map<int, std::string> names;
    double rss_sum = 0;
    for (int s = 0; s < window_s; ++s) {
        std::this_thread::sleep_for(seconds(1));
        double rss = 0;
        for (int p : process_tree::members(r->pid))
            if (!not_ours.contains(process_tree::name(p))) rss += process_tree::process_rss_kib(p) / 1024.0;
        rss_sum += rss;
        // A process that ended in the window keeps its last reading.
        for (auto& [pid, cpu] : process_tree::cpu_s(r->pid)) {
            after[pid] = cpu;
            if (!names.contains(pid)) names[pid] = process_tree::name(pid);
        }
    }
    const auto threads_after = process_tree::thread_cpu_s(r->pid);
    const int polls_after = status_polls();
    Idle out{0,
             rss_sum / std::max(window_s, 1),
             polls_before < 0 || polls_after < 0 ? -1 : polls_after - polls_before,
             {},
             {}};
    std::vector<int> games;
    for (auto& [pid, t] : after) {
        if (not_ours.contains(names[pid])) {
            games.push_back(pid);
            continue;
        }
        const double spent = t - (before.contains(pid) ? before.at(pid) : 0.0);
        out.cpu_s += spent;
        out.cpu_by_name[names[pid]] += spent;
    }
    for (auto& [tid, named] : threads_after) {
        const double spent = named.second - (threads_before.contains(tid) ? threads_before.at(tid).second : 0.0);
        if (spent > 0) out.browser_cpu_by_thread[named.first] += spent;
    }
    // The game this session started ends with it.
    for (int pid : games) kill(pid, SIGKILL);
    bench_session::stop(*r);
    return out;
}

// Free play from the play screen: the game starts and the window steps aside.
bool in_game(bench_session::Running& r) {
    auto button = webdriver::find(r.driver, "[data-testid=freeplay]");
    if (!button || !webdriver::click(r.driver, *button)) return false;
    return webdriver::wait_until(
        [&] { return webdriver::script(r.driver, "return document.visibilityState") == "hidden"; }, minutes(2));
}

// How much of one start is the page's own: from the page's first moment to the play screen
// found (the rest is the driver, the processes and the page's load).
void print_page_share(const Browser& b) {
    std::string error;
    auto r = bench_session::start(b, &error);
    if (!r) give_up(error);
    const auto page_ms = webdriver::script(r->driver, "return Math.round(performance.now())");
    std::printf("of one start (%.0f ms), the page's own from its first moment: %s ms\n", r->start_ms,
                page_ms.dump().c_str());
    bench_session::stop(*r);
}

void print_split(const char* who, const Idle& cost) {
    std::printf("%s CPU by process:", who);
    for (auto& [name, t] : cost.cpu_by_name) std::printf(" %s %.2f s;", name.c_str(), t);
    std::printf("\n%s process by thread (above 0.05 s):", who);
    for (auto& [name, t] : cost.browser_cpu_by_thread)
        if (t > 0.05) std::printf(" %s %.2f s;", name.c_str(), t);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench-idle PROGRAM REFERENCE [SECONDS]\n");
        return 2;
    }
    const Browser app{"launcher", argv[1], "[data-view=play]"};
    const Browser ref{"reference", argv[2], "p"};
    const int window = argc > 3 ? std::max(1, std::atoi(argv[3])) : 300;

    std::string error;
    if (!bench_session::first_start(app.program, &error)) give_up(error);

    // Taken in turns, so a slow spell of the machine falls on both.
    std::vector<double> app_ms, ref_ms;
    for (int i = 0; i < rounds; ++i) {
        ref_ms.push_back(start_ms(ref));
        app_ms.push_back(start_ms(app));
    }
    const double app_start = median(app_ms), ref_start = median(ref_ms);
    std::printf(
        "start to the screen (median of %d): launcher %.0f ms, reference %.0f ms, ratio %.2f (goal at most 1.3)\n",
        rounds, app_start, ref_start, app_start / ref_start);
    print_page_share(app);
    std::fflush(stdout);

    const auto ref_idle = idle(ref, window);
    const auto app_idle = idle(app, window);
    const auto game_idle = idle(app, window, in_game);
    std::printf("idle CPU over %d s:                 launcher %.2f s, reference %.2f s, ratio %.2f (goal at most 2)\n",
                window, app_idle.cpu_s, ref_idle.cpu_s, app_idle.cpu_s / std::max(ref_idle.cpu_s, 0.01));
    std::printf(
        "resident memory (mean):            launcher %.1f MiB, reference %.1f MiB, ratio %.2f (goal at most 1.3)\n",
        app_idle.rss_mib, ref_idle.rss_mib, app_idle.rss_mib / ref_idle.rss_mib);
    std::printf("status polls answered in the window: %d\n", app_idle.polls);
    std::printf(
        "in game, window hidden, over %d s:   launcher %.2f s (the game left out), %.1f MiB, ratio %.2f to the bare "
        "window; %d status polls\n",
        window, game_idle.cpu_s, game_idle.rss_mib, game_idle.cpu_s / std::max(ref_idle.cpu_s, 0.01), game_idle.polls);
    // Where the time went, so a ratio off its goal shows which process to look at.
    print_split("launcher", app_idle);
    print_split("in game", game_idle);
    print_split("reference", ref_idle);
    return 0;
}
