/*
 * Drives one match through the program's page and the test world and times ACCEPT until a child of
 * the program works in the game folder. accept_to_game walks PLAY, queue, match found and ACCEPT;
 * game_of polls /proc for the game; the world's request log, bracketed around the click, gives the
 * requests sent meanwhile. It then lets the match end so the page is back at its play screen, and
 * chain picks out the requests that waited on each other.
 */
#include "accept.hpp"

#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "far.hpp"

namespace accept_road {

using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

fs::path game_folder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME counts only when set and non-empty; otherwise the base is HOME/.local/share.
    const fs::path base = data && *data ? fs::path(data) : fs::path(std::getenv("HOME")) / ".local" / "share";
    std::error_code ec;
    // Made canonical so it compares as is with the cwd links that game_of reads from /proc.
    return fs::weakly_canonical(base / "com.karrowmere.launcher" / "game", ec);
}

// A child of `program` working in `game`: the game it started. Its children are listed per
// thread, and any thread may have started it.
std::optional<pid_t> game_of(pid_t program, const fs::path& game) {
    std::error_code ec;
    for (auto& task : fs::directory_iterator("/proc/" + std::to_string(program) + "/task", ec)) {
        std::ifstream in(task.path() / "children");
        for (pid_t child; in >> child;) {
            std::error_code link_ec;
            if (fs::read_symlink("/proc/" + std::to_string(child) + "/cwd", link_ec) == game) return child;
        }
    }
    return std::nullopt;
}

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// How many times a game joined the world's game server so far.
std::size_t joins(const nlohmann::json& log) {
    std::size_t n = 0;
    // Each entry adds 1 when its path is "join" and 0 otherwise; an entry without a path adds
    // nothing.
    for (auto& e : log["game_server"]) n += e.value("path", "") == "join";
    return n;
}

bool running(pid_t pid) {
    auto st = webdriver::proc_stat(pid);
    // A zombie ('Z') has exited but is not yet reaped, so it counts as stopped, as does a pid with
    // no stat.
    return st && st->state != 'Z';
}

void press(webdriver::Driver& d, const std::string& css) {
    // Finding and clicking are retried together, since the element may appear or become enabled
    // only later.
    if (!webdriver::wait_until([&] {
            auto e = webdriver::find(d, css);
            return e && webdriver::click(d, *e);
        }))
        far::give_up("could not press " + css);
}

void wait_shown(webdriver::Driver& d, const std::string& css, milliseconds limit) {
    if (!bench_session::wait_for(d, css, limit)) far::give_up("never showed " + css);
}

void wait_world(const char* what, const std::function<bool(const nlohmann::json&)>& done, const std::string& route,
                milliseconds limit) {
    if (!webdriver::wait_until([&] { return done(far::world_get(route)); }, limit)) far::give_up(what);
}

}  // namespace

Accepted accept_to_game(bench_session::Running& app) {
    auto& d = app.driver;
    const auto game = game_folder();
    press(d, "[data-testid=play]:enabled");
    wait_world(
        "the world never had the player queued", [](auto& st) { return st.value("phase", "") == "queued"; },
        "/_world/state", 60s);
    far::world_post("/_world/advance");  // the match is found
    wait_shown(d, "[data-overlay=found] .accept", 30s);
    auto accept = webdriver::find(d, "[data-overlay=found] .accept");
    if (!accept) far::give_up("the match-found overlay went away");
    std::this_thread::sleep_for(400ms);  // past its pop-in
    // Both counts are taken before the clock starts, so their own trips to the world go untimed;
    // they mark where this round's requests and joins begin.
    const auto before = far::world_requests().size();
    const auto joined_before = joins(far::world_get("/_world/log"));

    const auto t0 = steady_clock::now();
    if (!webdriver::click(d, *accept)) far::give_up("could not press ACCEPT");
    std::optional<pid_t> pid;
    // Polled every millisecond, so the time overshoots the game's start by about that plus one
    // /proc scan.
    while (!(pid = game_of(app.pid, game))) {
        if (steady_clock::now() - t0 > 60s) far::give_up("no game started after ACCEPT");
        std::this_thread::sleep_for(1ms);
    }
    Accepted a{duration<double, std::milli>(steady_clock::now() - t0).count(), {}};
    auto all = far::world_requests();
    a.requests.assign(all.begin() + static_cast<long>(before), all.end());

    // The match runs until the game is on its server; its end stops the game.
    wait_world(
        "the game never joined the game server", [&](auto& log) { return joins(log) > joined_before; }, "/_world/log",
        3min);
    far::world_post("/_world/end");
    // If ending the match doesn't stop the game, the game's log and the world's game server
    // entries go into the failure message.
    if (!webdriver::wait_until([&] { return !running(*pid); }, 60s))
        far::give_up("the game was never stopped; its log:\n" + read(game / "logs" / "launcher-game.log") +
                     "the world's game server: " + far::world_get("/_world/log")["game_server"].dump());
    wait_shown(d, "[data-view=result]", 60s);
    // CONTINUE leads back to the play screen, which the next call's first press needs.
    press(d, "[data-view=result] .btn-gold");
    wait_shown(d, "[data-view=play] [data-testid=play]", 60s);
    return a;
}

std::vector<std::string> chain(const std::vector<std::string>& requests) {
    std::vector<std::string> out;
    for (auto& q : requests) {
        // The first accept, then the first me after it, then every version after that: for accept,
        // version, me, version, version the result is accept, me, version, version, length 4.
        const bool next = out.empty()       ? q.starts_with("POST /api/launcher/offer/") && q.ends_with("/accept")
                          : out.size() == 1 ? q == "GET /api/launcher/me"
                                            : q == "GET /api/launcher/version";
        if (next) out.push_back(q);
    }
    return out;
}

}  // namespace accept_road
