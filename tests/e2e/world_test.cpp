// The world against the real back end, without the page: a whole evening of commands (sign in
// through the stand-in authorize page, install everything, the match cycle, play with the
// stand-in game joining the game server, the voice-chat disconnect that stops it, resume). It
// shows that the world serves what the program needs, before any screen drives it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <regex>
#include <thread>

#include "auth/commands.hpp"
#include "auth/saved_sign_in.hpp"
#include "install/game/commands.hpp"
#include "install/prepare/commands.hpp"
#include "platform/http/client.hpp"
#include "platform/runtime/process.hpp"
#include "shell/self_update/commands.hpp"
#include "standin/game_files.hpp"
#include "standin/world/world.hpp"
#include "support/test_app.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = 90s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// This machine's clock, `ahead` from now, as the ISO text the site writes (to the second).
std::string utc_text(std::chrono::seconds ahead) {
    std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + ahead);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

http::Request request(std::string method, std::string url) {
    http::Request r;
    r.method = std::move(method);
    r.url = std::move(url);
    return r;
}

std::string saved_refresh_token() {
    auto r = runtime::run_captured(runtime::Spec{"secret-tool",
                                                 {"lookup", "service", "kam-launcher", "account", "microsoft"},
                                                 {},
                                                 runtime::Stream::pipe,
                                                 runtime::Stream::pipe});
    return r && r->exit.ok() ? r->out : "";
}

struct Evening : ::testing::Test {
    fs::path home;
    std::shared_ptr<world::World> w;
    Settings settings;
    Launcher st;
    std::unique_ptr<TestApp> app;
    std::string origin;

    // An update package for the world to sign and offer, or none.
    virtual void options(world::Options&) {}

    void SetUp() override {
        home = support::make_temp_dir("kam-world-test");
        world::Options o;
        o.port = 0;
        o.scratch = home / "world";
        o.hold = true;
        options(o);
        w = world::start(o);
        origin = world::origin(*w);
        settings = Settings{origin,
                            "00000000402b5328",
                            origin,
                            origin,
                            origin,
                            origin,
                            origin,
                            origin,
                            origin,
                            origin,
                            origin,
                            "1000000000000000000",
                            KAM_TEST_UPDATER_PUBKEY,
                            standin::test_ca().cert_file};
        st.client = http::make_client({"KaM-Launcher/0.1.27", settings.ca_file}).value();
        app = std::make_unique<TestApp>(home / "data");
        // The sign-in window: load the page as a browser would and follow its sign-in link.
        app->handle.create_window = [this](app::WindowSpec spec) -> Result<void> {
            std::thread([this, spec] {
                auto page = http::send(st.client, request("GET", spec.url));
                std::smatch m;
                if (page &&
                    std::regex_search(page->body, m, std::regex("href=\"(/oauth20_desktop\\.srf\\?code=[^\"]+)\"")))
                    spec.on_navigate(origin + m[1].str());
                else spec.on_destroyed();
            }).detach();
            return {};
        };
    }
    void TearDown() override {
        st.client = {};
        w.reset();
        fs::remove_all(home);
    }

    json site(const std::string& method, const std::string& path, const json& body = json::object()) {
        const std::string token = snapshot(st.session).value().site_token;
        auto req = method == "GET" ? request(method, origin + path) : http::json_request(method, origin + path, body);
        req.headers.push_back({"authorization", "Bearer " + token, true});
        auto r = http::send(st.client, req);
        EXPECT_TRUE(r && http::is_success(r->status))
            << method << " " << path << ": " << (r ? std::to_string(r->status) + " " + r->body : r.error().message);
        return r ? http::parse_json(r->body).value_or(json()) : json();
    }
    json control(const std::string& path, const std::string& body = "") {
        auto req = request(body.empty() && path != "/_world/advance" && path != "/_world/end" ? "GET" : "POST",
                           origin + path);
        if (req.method == "POST") req.body = body;
        auto r = http::send(st.client, req);
        return r ? http::parse_json(r->body).value_or(json()) : json();
    }
    json status() { return site("GET", "/api/launcher/me")["status"]; }
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        const auto log = world::log(*w);
        for (auto& q : log["requests"])
            out.push_back(q["method"].get<std::string>() + " " + q["path"].get<std::string>());
        return out;
    }
};

TEST_F(Evening, SignInInstallMatchPlayDisconnectResume) {
    // Sign in: the stand-in authorize page, then the whole token chain in order.
    auto player = login(settings, app->handle, st);
    ASSERT_TRUE(player) << player.error().message;
    EXPECT_EQ((*player)["name"], "Steve");
    const auto& chain = world::sign_in_chain();
    EXPECT_EQ(paths(), chain);
    const auto refresh = saved_refresh_token();
    EXPECT_TRUE(refresh.starts_with("ms-refresh-")) << refresh;

    // Install everything: base game, loader (its installer runs on Java 17), runtime, mods.
    auto ver = install::install(settings, app->handle, st, false, FifoPlace(st.op_lock));
    ASSERT_TRUE(ver) << ver.error().message;
    const auto game = home / "data" / "game";
    EXPECT_TRUE(fs::exists(game / "versions" / "1.20.1-forge-47.4.0" / "1.20.1-forge-47.4.0.json"));
    EXPECT_TRUE(fs::exists(game / "mods" / "kam-core-1.4.2.jar"));
    EXPECT_TRUE(fs::exists(game / "libraries" / "kam/standin/game/1.0/game-1.0.jar"));

    // The match cycle, one step at a time.
    EXPECT_EQ(status(), json::object());
    site("POST", "/api/launcher/queue", {{"region", "eu"}, {"queue", "ranked_1v1"}});
    EXPECT_EQ(status()["queue"]["queue"], "ranked_1v1");
    control("/_world/advance");
    auto offer = status()["offer"];
    ASSERT_TRUE(offer.is_object()) << status();
    EXPECT_EQ(offer["phase"], "accept");
    EXPECT_GT(offer["now"].get<std::string>(), utc_text(60s)) << "the server's clock runs ahead";
    const auto id = offer["id"].get<std::string>();
    site("POST", "/api/launcher/offer/" + id + "/accept");
    EXPECT_EQ(status()["offer"]["phase"], "vote");
    site("POST", "/api/launcher/offer/" + id + "/vote", {{"map", "mirewood"}});
    EXPECT_EQ(status()["offer"]["myVote"]["map"], "mirewood");
    control("/_world/advance");
    auto match = status()["match"];
    ASSERT_TRUE(match.is_object());
    EXPECT_FALSE(match.contains("host")) << "a match without host first";
    EXPECT_EQ(match["map"], "mirewood");
    control("/_world/advance");
    match = status()["match"];
    ASSERT_TRUE(match.contains("host"));

    // Play: the stand-in game joins the game server; the end of the match disconnects it.
    game::PlayArgs args;
    args.host = match["host"].get<std::string>();
    args.port = match["port"].get<std::uint16_t>();
    args.ranked = true;
    ASSERT_TRUE(play(settings, app->handle, st, args, FifoPlace(st.op_lock)));
    ASSERT_TRUE(wait_for([&] { return status()["match"].value("connected", false); }))
        << "the game never joined; its log:\n"
        << standin::read(game / "logs" / "launcher-game.log")
        << "game-started: " << app->events_named("game-started").size();
    EXPECT_EQ(status()["match"]["state"], "RUNNING");
    const auto cmdline = standin::read(game / "standin-game.args");
    EXPECT_NE(cmdline.find("--quickPlayMultiplayer\n127.0.0.1:" + std::to_string(world::game_port(*w))),
              std::string::npos)
        << cmdline;
    EXPECT_NE(cmdline.find("--username\nSteve"), std::string::npos);
    control("/_world/end");
    ASSERT_TRUE(wait_for([&] { return !app->events_named("game-exit").empty(); })) << "the game was never stopped";
    EXPECT_EQ(app->events_named("game-exit"), std::vector<json>{json(nullptr)}) << "killed after the disconnect line";
    EXPECT_NE(standin::read(game / "logs" / "launcher-game.log").find("[voicechat] Disconnecting voicechat"),
              std::string::npos);
    auto st_after = status();
    EXPECT_FALSE(st_after.contains("match"));
    EXPECT_EQ(st_after["lastResult"]["matchId"], match["matchId"]);
    EXPECT_EQ(st_after["lastResult"]["delta"], 14);

    // A restart: the saved refresh token signs in again without the window, and rotates.
    Launcher again;
    again.client = st.client;
    auto resumed = resume(settings, again);
    ASSERT_TRUE(resumed) << resumed.error().message;
    EXPECT_EQ((*resumed)["name"], "Steve");
    EXPECT_NE(saved_refresh_token(), refresh);
    auto log = world::log(*w);
    EXPECT_NE(log["requests"].dump().find("grant_type=refresh_token"), std::string::npos);
}

TEST_F(Evening, PageRoutesNeedTheSiteToken) {
    auto r = http::send(st.client, request("GET", origin + "/api/launcher/me"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401);
}

// Each service on an address of its own, as the test variant with split origins has them.
struct Apart : Evening {
    void options(world::Options& o) override { o.hosts_apart = true; }
    void SetUp() override {
        Evening::SetUp();
        const auto at = [this](int n) { return world::host_origin(*w, n); };
        settings.site_origin = at(2);
        settings.msa_origin = at(3);
        settings.xbl_origin = at(4);
        settings.xsts_origin = at(5);
        settings.game_services_origin = at(6);
        settings.session_server_origin = at(7);
        settings.MANIFEST_ORIGIN = at(8);
        settings.ASSET_ORIGIN = settings.FORGE_MAVEN_ORIGIN = settings.ADOPTIUM_ORIGIN = at(9);
    }
};

// A start with nothing saved: the boot, the full install and resume, which answers null; no
// sign-in host sees a connection, not even one that sends nothing.
TEST_F(Apart, AStartWithoutASavedSignInConnectsToNoSignInHost) {
    auth::forget();
    auto booted = boot(settings, app->handle, st, false);
    ASSERT_TRUE(booted) << booted.error().message;
    auto installed = install::install(settings, app->handle, st, false, FifoPlace(st.op_lock));
    ASSERT_TRUE(installed) << installed.error().message;
    auto resumed = resume(settings, st);
    ASSERT_TRUE(resumed) << resumed.error().message;
    EXPECT_EQ(*resumed, nullptr);
    const auto log = world::log(*w);
    for (const char* host : {"127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"})
        EXPECT_EQ(log["connections"].value(host, -1), 0) << host;
    EXPECT_GT(log["connections"].value("127.0.0.2", 0), 0) << "the site was asked";
    EXPECT_GT(log["connections"].value("127.0.0.8", 0), 0) << "the manifest was asked";
}

// The update manifest offers a package signed with the test variant's updater key; the real
// updater accepts it and installs exactly its bytes.
struct Update : Evening {
    void options(world::Options& o) override {
        standin::write(home / "new.AppImage", "the next release");
        o.update_version = "0.1.28";
        o.update_package = home / "new.AppImage";
        o.update_key = KAM_TEST_UPDATER_KEY;
    }
};

TEST_F(Update, TheSignedPackageIsOfferedAndInstalled) {
    if (std::string(KAM_TEST_UPDATER_PUBKEY).empty()) GTEST_SKIP() << "no minisign when the build was configured";
    auto info = boot(settings, app->handle, st, true);
    ASSERT_TRUE(info) << info.error().message;
    EXPECT_EQ((*info)["update"], "0.1.28");
    app->state->exe = home / "KaM-Launcher.AppImage";
    standin::write(app->state->exe, "this release");
    auto installed = install_update(settings, app->handle, false);
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(standin::read(app->state->exe), "the next release");
    EXPECT_EQ(app->state->restarts, 1);
}

}  // namespace
