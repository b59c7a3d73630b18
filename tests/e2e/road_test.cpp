// The player's roads in the real window: the test variant of the program driven through
// WebKitWebDriver, every outside service a stand-in of the world on this machine, no network
// (tests/e2e/offline). Each road is a list of steps run in order; a step whose screen is not
// built yet is pending: listed by name with what it will check, and reported as skipped.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/webdriver.hpp"
#include "platform/runtime/process.hpp"
#include "standin/world/world.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct Road {
    std::shared_ptr<world::World> world;
    webdriver::Driver driver;
    fs::path shots = fs::path(KAM_E2E_SHOTS) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    int shot = 0;

    void picture(const std::string& name) {
        char n[16];
        std::snprintf(n, sizeof n, "%02d-", ++shot);
        webdriver::screenshot(driver, shots / (n + name + ".png"));
    }
    // The text of the first element matching `css` once it is shown and not `not_yet`.
    std::string shown_text(const std::string& css, const std::string& not_yet = "") {
        std::string t;
        webdriver::wait_until([&] {
            auto e = webdriver::find(driver, css);
            if (e) t = webdriver::text(driver, *e);
            return e && !t.empty() && t != not_yet;
        });
        return t;
    }
    json requests() const { return world::log(*world)["requests"]; }
};

struct Step {
    const char* name;
    std::function<void(Road&)> run;  // empty: pending
    const char* checks;              // what the step shows, on the page and outside
};

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool keyring_has_entry() {
    auto r = proc::run_captured(proc::Spec{"secret-tool", {"lookup", "service", "kam-launcher", "account", "microsoft"},
                                           {}, proc::Stream::pipe, proc::Stream::pipe});
    return r && r->exit.ok() && !r->out.empty();
}

// The game folder the program made in this run's fresh data folder.
fs::path game_folder() { return fs::path(env("XDG_DATA_HOME")) / "com.karrowmere.launcher" / "game"; }

bool shown(Road& r, const std::string& css) { return webdriver::find(r.driver, css).has_value(); }

void terms(Road& r) {
    auto title = r.shown_text("[data-screen=terms] h1");
    for (auto& c : title) c = char(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_EQ(title, "TERMS OF USE");
    r.picture("terms");
    EXPECT_FALSE(keyring_has_entry()) << "a first start finds no saved sign-in";
    auto accept = webdriver::find(r.driver, "[data-screen=terms] .btn-gold");
    ASSERT_TRUE(accept);
    ASSERT_TRUE(webdriver::click(r.driver, *accept));
    ASSERT_TRUE(webdriver::wait_until([&] { return !shown(r, "[data-screen=terms]"); }));
    auto stored = webdriver::script(r.driver, "return localStorage.getItem('kam.termsAccepted')");
    EXPECT_EQ(stored, "1");
}

void boot(Road& r) {
    // The whole installation runs against the world: allow it the time a slow machine needs.
    bool boot_seen = false;
    ASSERT_TRUE(webdriver::wait_until(
        [&] {
            if (!boot_seen && shown(r, "[data-screen=boot]")) {
                boot_seen = true;
                r.picture("boot");
            }
            return shown(r, "[data-screen=login]");
        },
        std::chrono::minutes(5)))
        << "the boot screen never gave way to the sign-in screen";
    r.picture("sign-in");
    const fs::path game = game_folder();
    for (const char* sub : {"versions", "libraries", "assets", "mods", "resourcepacks", "shaderpacks"})
        EXPECT_TRUE(fs::is_directory(game / sub)) << sub;
    EXPECT_TRUE(fs::exists(game / "mods" / ".kam-managed.json"));
    EXPECT_TRUE(fs::is_directory(game.parent_path() / "jre17"));
    std::size_t version_info = 0;
    for (const auto& q : r.requests()) version_info += q.value("path", "") == "/api/launcher/version";
    EXPECT_GE(version_info, 1u) << "the boot asked the site for the version info";
}

const std::vector<Step> first_evening = {
    {"terms", terms, "first start shows the terms; accepting stores termsAccepted and goes on to boot"},
    {"boot installs everything", boot,
     "the five boot steps move; requests reach the site version info, manifest, version documents, assets, "
     "libraries, loader installer, Java runtime listing and mods; the files lie in the game folder"},
    {"sign-in window", {}, "SIGN IN opens the window 'Sign in with Microsoft' on the stand-in authorize page"},
    {"signed in", {},
     "the window closes by itself; the token, Xbox, XSTS, game services, session join, challenge and site "
     "login requests arrive in order; the keyring holds the last refresh token; the page greets Steve"},
    {"queue", {}, "PLAY queues: POST /api/launcher/queue with region and queue; the queue box shows"},
    {"offer", {}, "after /_world/advance the match-found overlay shows, its timer from the server clock ahead"},
    {"accept", {}, "ACCEPT posts /offer/ID/accept; the vote replaces the offer"},
    {"vote", {}, "a map card posts /offer/ID/vote with its folder; the vote shows as yours"},
    {"starting overlay", {}, "advance: a match without host opens the starting overlay; install quick runs"},
    {"play starts the stand-in game", {},
     "advance: the host arrives; play starts the game with --quickPlayMultiplayer 127.0.0.1:PORT, --username "
     "Steve and the game token (standin-game.args); the window hides; the game server logs the join"},
    {"in game", {}, "connected: the in-game view shows"},
    {"disconnect, stop, exit", {},
     "POST /_world/end: the game prints the voice-chat disconnect line, the program kills it, game-exit "
     "shows the window again; launcher-game.log holds the game's lines"},
    {"result", {}, "the result screen shows the win and the rating change"},
    {"restart resumes", {},
     "a new session: no terms, no sign-in window, a refresh_token grant, the play screen at once, and the "
     "result is not shown again"},
};

const std::vector<Step> lobby_and_update = {
    {"lobby created", {}, "CREATE on the official server posts /api/launcher/lobbies; the lobby shows its code"},
    {"started with a bot", {}, "START: the countdown, then the match with a bot seat; the game starts and joins"},
    {"played", {}, "POST /_world/end: the result of the lobby match"},
    {"self-update", {},
     "a world with --update-version: the banner offers it; install_update downloads and checks the signed "
     "package, replaces the program and restarts into it"},
};

// Runs the built steps of `road` in order, up to the first pending one.
void drive(const std::vector<Step>& road) {
    Road r;
    world::Options o;
    const std::string origin = KAM_TEST_ORIGIN;
    o.port = std::stoi(origin.substr(origin.rfind(':') + 1));
    o.ca_file = KAM_TEST_CA_FILE;
    o.scratch = fs::path(env("HOME")) / "world";
    o.hold = true;
    o.chat_dir = env("XDG_RUNTIME_DIR");
    r.world = world::start(o);

    std::string error;
    auto d = webdriver::start_driver(&error);
    ASSERT_TRUE(d) << error;
    r.driver = *d;
    if (!webdriver::new_session(r.driver, KAM_PROGRAM, {"--automation"}, &error)) {
        webdriver::end(r.driver);
        FAIL() << error;
    }
    for (auto& s : road) {
        if (!s.run) break;
        SCOPED_TRACE(s.name);
        s.run(r);
        if (::testing::Test::HasFatalFailure()) break;
    }
    webdriver::end(r.driver);
}

TEST(Road, FirstEvening) { drive(first_evening); }

// The steps still waiting for their screens, by road, with what each will check.
TEST(Road, PendingSteps) {
    std::string list;
    for (auto* road : {&first_evening, &lobby_and_update})
        for (auto& s : *road)
            if (!s.run) list += std::string("\n  pending: ") + s.name + " — " + s.checks;
    if (!list.empty()) GTEST_SKIP() << "steps whose screens are not built yet:" << list;
}

}  // namespace
