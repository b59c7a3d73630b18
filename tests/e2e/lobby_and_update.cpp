// The second road: a lobby of the player's own started with a bot and played to its result;
// and a self-update that installs the signed package and restarts into it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "e2e/road.hpp"
#include "standin/game_files.hpp"

namespace road {
namespace {

using namespace std::chrono_literals;

// Whether process `pid` still runs (a zombie has ended: only its parent has not looked yet).
bool running(pid_t pid) {
    const auto st = webdriver::proc_stat(pid);
    return st && st->state != 'Z';
}

// --- a lobby with a bot ---

void lobby_created(Road& r) {
    ASSERT_TRUE(press(r, "[data-tab=lobbies]"));
    ASSERT_TRUE(shows(r, ".lobbies .create", text_of("lobbies.create")));
    ASSERT_TRUE(press(r, ".lobbies .create"));
    ASSERT_TRUE(wait_shown(r, ".lobby-dialog [data-card=server] button"));
    ASSERT_TRUE(press(r, ".lobby-dialog [data-card=server] button"));  // Create on Official Server
    ASSERT_TRUE(shows(r, ".room .code", "K7Q2ZP"));
    EXPECT_FALSE(shown(r, ".lobby-dialog"));
    const auto created = requests_to(r, "POST /api/launcher/lobbies");
    ASSERT_EQ(created.size(), 1u);
    const auto body = json::parse(created[0]["body"].get<std::string>());
    EXPECT_TRUE(body["region"].is_string()) << body;
    // The host alone: a bot row, and START waits for another player and a map.
    EXPECT_TRUE(shows(r, ".room .players", text_of("lobby.botSeat")));
    EXPECT_TRUE(shows(r, ".room .start", text_of("lobby.needMore", {{"n", "1"}}, true)));
    EXPECT_EQ(webdriver::script(r.driver, "return document.querySelector('.room .start').disabled"), true);
    picture(r, "lobby-created");
}

void started_with_bot(Road& r) {
    // A friend joins by the code; four seats leave two for bots.
    ASSERT_TRUE(world::lobby_guest(*r.world));
    ASSERT_TRUE(shows(r, ".room .players", "Alex"));
    ASSERT_TRUE(press(r, ".room .sizes .chip", 1));  // 2V2
    ASSERT_TRUE(webdriver::wait_until([&] {
        const auto s = requests_to(r, "POST /api/launcher/lobbies/lobby-own/settings");
        return !s.empty() && json::parse(s.back()["body"].get<std::string>()).value("mode", "") == "2v2";
    })) << "the size never reached the site";
    EXPECT_TRUE(webdriver::wait_until([&] { return webdriver::find_all(r.driver, ".room .seat.empty").size() == 2; }));
    EXPECT_TRUE(shows(r, ".room .players", text_of("lobby.botSeat")));
    // The world's own lobby has no map: START needs one.
    ASSERT_TRUE(press(r, ".room .pick"));
    ASSERT_TRUE(press(r, "[role=dialog] .map[data-folder=mirewood]"));  // fits 2v2 alone: no mode to pick
    ASSERT_TRUE(shows(r, ".room .map-name", "MIREWOOD"));
    EXPECT_TRUE(shows(r, ".room .start", text_of("lobby.everyoneReady", {}, true)));
    picture(r, "lobby-ready");
    // A mod of the player's own: an unranked game keeps it, where a ranked one would stash it.
    const auto own_mod = game_folder() / "mods" / "players-own.jar";
    standin::write(own_mod, "a mod of the player's own");
    ASSERT_TRUE(press(r, ".room .start"));
    const auto starting_in = text_of("lobby.startingIn");
    ASSERT_TRUE(shows(r, ".room .countdown", starting_in.substr(0, starting_in.find('{'))));
    EXPECT_EQ(requests_to(r, "POST /api/launcher/lobbies/lobby-own/start").size(), 1u);
    picture(r, "lobby-countdown");

    world::advance(*r.world);  // the countdown ends: the match, still without its host
    const auto match = world_log(r)["match"];
    ASSERT_TRUE(match.is_object()) << match;
    EXPECT_EQ(match["ranked"], false);
    EXPECT_EQ(match["map"], "mirewood");
    const auto& players = match["players"];
    EXPECT_NE(std::ranges::find(players, json{{"name", "Bot 1"}, {"team", 0}, {"isBot", true}}), players.end())
        << players;
    ASSERT_TRUE(wait_shown(r, "[data-overlay=starting]", 15s));
    EXPECT_TRUE(shows(r, "[data-overlay=starting]", text_of("start.title")));
    EXPECT_TRUE(shows(r, "[data-overlay=starting]", "MIREWOOD"));
    EXPECT_TRUE(shows(r, "[data-overlay=starting] .teams", "Bot 1"));
    picture(r, "lobby-starting");

    world::advance(*r.world);  // the host arrives; play starts the game
    ASSERT_TRUE(game_joined(r));
    const auto cmdline = game_command_line();
    EXPECT_NE(cmdline.find("--quickPlayMultiplayer\n127.0.0.1:" + std::to_string(world::game_port(*r.world))),
              std::string::npos)
        << cmdline;
    EXPECT_TRUE(fs::exists(own_mod)) << "an unranked game runs with the player's own mods";
    EXPECT_FALSE(fs::exists(game_folder() / "mods" / ".ranked-off" / "players-own.jar"));
    // In game: the overlay gives way and the sidebar says so; the view lives on the play tab.
    ASSERT_TRUE(wait_shown(r, "[data-box=ingame]"));
    EXPECT_TRUE(webdriver::wait_until([&] { return !shown(r, "[data-overlay=starting]"); }));
    ASSERT_TRUE(press(r, "[data-tab=play]"));
    ASSERT_TRUE(wait_shown(r, "[data-view=ingame]"));
    // The window steps aside while the game runs, so there is no picture of it now.
    EXPECT_TRUE(webdriver::wait_until([&] {
        return webdriver::script(r.driver, "return document.visibilityState") == "hidden";
    })) << "the window stayed on screen";
}

void played(Road& r) {
    world::end_match(*r.world);
    ASSERT_TRUE(webdriver::wait_until([&] { return !shown(r, "[data-view=ingame]"); })) << "the game was never stopped";
    EXPECT_TRUE(webdriver::wait_until([&] {
        return webdriver::script(r.driver, "return document.visibilityState") == "visible";
    })) << "the window did not come back after the game";
    EXPECT_NE(standin::read(game_folder() / "logs" / "launcher-game.log").find("[voicechat] Disconnecting voicechat"),
              std::string::npos);
    ASSERT_TRUE(wait_shown(r, "[data-view=result]"));
    EXPECT_TRUE(shows(r, "[data-view=result] h1", text_of("post.victory")));
    EXPECT_EQ(shown_text(r, "[data-testid=rating-value]"), text_of("mode.casual"));
    EXPECT_EQ(shown_text(r, "[data-testid=rating-line]"), text_of("post.unrated"));
    // The bots' cards say so.
    EXPECT_TRUE(shows(r, "[data-view=result] .cards", "Bot 1"));
    EXPECT_TRUE(shows(r, "[data-view=result] .cards", text_of("common.bot")));
    picture(r, "lobby-result");
    ASSERT_TRUE(press(r, "[data-view=result] .btn-gold"));  // CONTINUE
    ASSERT_TRUE(wait_shown(r, "[data-view=play]"));
}

const std::vector<Step> lobby = {
    {"lobby created", lobby_created,
     "lobbies tab, + CREATE LOBBY, the official server: the room shows code K7Q2ZP; the create carried the region"},
    {"started with a bot", started_with_bot,
     "a guest, 2v2, a map; START counts down; the match is unranked with bot seats; the starting overlay; the "
     "game joins the game server by quick play; the window steps aside"},
    {"played", played, "the match ends: the game stops, the result shows an unrated victory, CONTINUE goes home"},
};

TEST(Road, LobbyWithBot) {
    drive_from_first_start(lobby);
}

// --- a self-update ---

fs::path home() {
    return env("HOME");
}
fs::path installed_package() {
    return home() / "Applications" / "KaM-Launcher.AppImage";
}
fs::path next_release_record() {
    return home() / "next-release.log";
}

// The next release: records that it ran, with its arguments, and ends.
const std::string next_release =
    "#!/bin/sh\nprintf 'the next release ran:%s\\n' \"$*\" >> \"$HOME/next-release.log\"\n";

// The program the driver started, which the update must end.
std::vector<pid_t> old_program;

void update_found(Road& r) {
    old_program = webdriver::children(r.driver.process.pid);
    ASSERT_FALSE(old_program.empty()) << "no program under the driver";
    // Before the terms are accepted, so a boot that passes quickly is seen too.
    webdriver::script(r.driver, R"(
        window.__update = [];
        new MutationObserver(() => {
          const d = document.querySelector('[data-screen=boot] .detail');
          const l = document.querySelector('[data-screen=boot] .step-label');
          if (!d || !l) return;
          const e = { label: l.textContent.trim(), detail: d.textContent.trim() };
          const last = window.__update[window.__update.length - 1];
          if (!last || last.label !== e.label || last.detail !== e.detail) window.__update.push(e);
        }).observe(document.documentElement, { subtree: true, childList: true, characterData: true });
    )");
    terms(r);
    if (::testing::Test::HasFatalFailure()) return;
    // The world holds the package's download until the page has been read.
    json seen;
    const auto shows_update = [&] {
        seen = webdriver::script(r.driver, "return window.__update");
        return seen.is_array() && std::ranges::any_of(seen, [](const json& e) {
                   return e.value("detail", "") == "V0.1.27 → V0.1.28" &&
                          e.value("label", "").starts_with(text_of("boot.updating"));
               });
    };
    ASSERT_TRUE(webdriver::wait_until(shows_update, 30s)) << "the boot never showed the update: " << seen;
    picture(r, "updating");
    world::let_update(*r.world);
}

void installed_and_restarted(Road& r) {
    ASSERT_TRUE(webdriver::wait_until([] { return fs::exists(next_release_record()); }, 60s))
        << "the next release never ran";
    EXPECT_EQ(standin::read(next_release_record()), "the next release ran:\n") << "one start, without arguments";
    EXPECT_FALSE(requests_to(r, "GET /launcher/latest.json").empty());
    EXPECT_EQ(requests_to(r, "GET /launcher/download/update.AppImage").size(), 1u);
    EXPECT_EQ(standin::read(installed_package()), next_release);
    struct stat st {};
    ASSERT_EQ(::stat(installed_package().c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR) << "the installed package is executable";
    // No leftover beside it.
    for (auto& e : fs::directory_iterator(installed_package().parent_path()))
        EXPECT_EQ(e.path(), installed_package()) << "left behind: " << e.path();
    EXPECT_TRUE(webdriver::wait_until([&] { return std::ranges::none_of(old_program, running); }, 30s))
        << "the old program still runs";
    EXPECT_EQ(standin::read(KAM_PROGRAM).substr(0, 4),
              "\x7f"
              "ELF")
        << "the build's own program stays";
}

const std::vector<Step> update = {
    {"update found", update_found, "terms accepted: the boot shows the launcher update V0.1.27 → V0.1.28"},
    {"installed and restarted", installed_and_restarted,
     "the signed package was fetched and put in place of the running package, executable; the new release ran "
     "once; the old program ended"},
};

TEST(Road, SelfUpdate) {
    if (std::string(KAM_TEST_UPDATER_PUBKEY).empty()) GTEST_SKIP() << "no minisign when the build was configured";
    fs::create_directories(installed_package().parent_path());
    standin::write(home() / "next.AppImage", next_release);
    standin::write(installed_package(), "this release");
    // As the package's runtime starts it: the image extracted at APPDIR, its AppRun at the top
    // and the program inside, the package named by APPIMAGE.
    const fs::path appdir = home() / "appdir", program = appdir / "usr" / "bin" / "kam-launcher";
    fs::create_directories(program.parent_path());
    standin::write(appdir / "AppRun", "#!/bin/sh\n");
    fs::copy_file(KAM_PROGRAM, program, fs::copy_options::overwrite_existing);
    Road r;
    open(
        r,
        [](world::Options& o) {
            o.update_version = "0.1.28";
            o.update_package = home() / "next.AppImage";
            o.update_key = KAM_TEST_UPDATER_KEY;
            o.hold_update = true;
        },
        {{"APPDIR", appdir.string()}, {"APPIMAGE", installed_package().string()}}, program.string());
    if (::testing::Test::HasFatalFailure()) return;
    drive(r, update);
    // The session went with the old program: ending it must still come back.
    close(r);
}

}  // namespace
}  // namespace road
