// play itself: the version info from a stand-in site, an installed tree that the preparation's
// quick path accepts at once, and the small Java game in place of the loader's client.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "install/game/commands.hpp"
#include "platform/http/client.hpp"
#include "shell/start/dispatch.hpp"
#include "standin/standin.hpp"
#include "support/test_app.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// An installed tree that the quick path accepts at once, the small Java game in place of the
// loader's client, and a stand-in site for the version info.
struct Installed {
    fs::path data;
    std::shared_ptr<standin::Server> site = standin::start();
    Settings settings;
    Launcher* st = new Launcher;  // the game's tasks may outlive the test by a moment
    std::unique_ptr<TestApp> app;

    Installed() {
        data = support::make_temp_dir("kam-play");
        const fs::path game = data / "game";
        const std::string id = "1.20.1-forge-47.4.0";
        fs::create_directories(game / "versions" / "1.20.1");
        fs::create_directories(game / "versions" / id);
        fs::create_directories(data / "jre17" / "jdk-17" / "bin");
        fs::create_symlink("/usr/bin/java", data / "jre17" / "jdk-17" / "bin" / "java");
        std::ofstream(game / "versions" / "1.20.1" / "1.20.1.json") << R"({"id":"1.20.1"})";
        std::ofstream(game / "versions" / id / (id + ".json"))
            << json{{"id", id},
                    {"mainClass", "Game"},
                    {"arguments", {{"jvm", {"-cp", "${classpath}"}}, {"game", {"exit", "6"}}}}};
        const fs::path build = data / "build";
        fs::create_directories(build);
        EXPECT_EQ(
            std::system(("javac -d '" + build.string() + "' '" KAM_GAME_SOURCE "' && jar cf '" +
                         (game / "versions" / id / (id + ".jar")).string() + "' -C '" + build.string() + "' Game.class")
                            .c_str()),
            0);
        settings.site_origin = standin::origin(*site);
        settings.ca_file = standin::test_ca().cert_file;
        settings.CLIENT_ID = "00c0ffee00c0ffee";
        auto client = http::make_client({"kam-test", settings.ca_file});
        EXPECT_TRUE(client);
        if (client) st->client = *client;
        st->ready_key.value = json::array({"1.20.1", "47.4.0", nullptr});
        st->session.value = Session{"site", "game-token", "uuid", "Player"};
        app = std::make_unique<TestApp>(data);
    }
    ~Installed() { fs::remove_all(data); }

    void serve_version(std::string body) {
        standin::route_static(*site, "/api/launcher/version", {200, {{"Content-Type", "application/json"}}, body});
    }
    bool wait_for_exit() const {
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (app->events_named("game-exit").empty() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        return !app->events_named("game-exit").empty();
    }
};

}  // namespace

TEST(Play, QuickPreparationThenTheGameRunsToItsEnd) {
    Installed w;
    w.serve_version(R"({"minecraft":"1.20.1","forge":"47.4.0","mods":null})");
    ASSERT_TRUE(play(w.settings, w.app->handle, *w.st, {}));
    ASSERT_TRUE(w.wait_for_exit());
    EXPECT_EQ(w.app->events_named("game-exit"), std::vector<json>{json(6)});
    EXPECT_EQ(w.app->events_named("game-started").size(), 1u);
    EXPECT_TRUE(w.app->events_named("progress").empty());  // the quick path sends nothing
}

// Starts the tasks it is handed 300 ms, 600 ms and 0 ms late, in turn, as a busy machine may.
void tasks_late(std::function<void()> fn) {
    static std::atomic<int> started{0};
    const auto late = std::chrono::milliseconds(std::array{300, 600, 0}[started++ % 3]);
    runtime::spawn_task([late, fn = std::move(fn)] {
        std::this_thread::sleep_for(late);
        fn();
    });
}

// The match start calls the quick `install` and then `play`: their preparations run in the
// order of the calls even when the first call's task starts late, so the game starts only
// after the quick check. A call refused before its preparation (a bad game code) holds up
// none of the later ones.
TEST(Play, PreparationsRunInTheOrderOfTheirCalls) {
    Installed w;
    auto served = std::make_shared<std::atomic<int>>(0);
    standin::route(*w.site, "GET", "/api/launcher/version", [served](const standin::Seen&) {
        const json doc = {{"minecraft", "1.20.1"}, {"forge", "47.4.0"}, {"mods", nullptr}, {"served", ++*served}};
        return standin::Reply{200, {{"Content-Type", "application/json"}}, doc.dump()};
    });
    auto* services = new command::Services{w.settings, w.app->handle, w.st, nullptr};  // as the Launcher
    std::promise<Result<json>> refused, installed, played;
    auto call = [&](const char* name, json args, std::promise<Result<json>>& answer) {
        app::Call c{name, std::move(args), app::make_reply([&answer](Result<json> r) { answer.set_value(r); })};
        ASSERT_TRUE(shell::dispatch(*services, c, tasks_late));
    };
    call("play", {{"join", "bad"}}, refused);
    call("install", {{"quick", true}}, installed);
    call("play", json::object(), played);
    auto refused_answer = refused.get_future(), install_answer = installed.get_future(),
         play_answer = played.get_future();
    for (auto* answer : {&refused_answer, &install_answer, &play_answer})
        ASSERT_EQ(answer->wait_for(60s), std::future_status::ready);
    EXPECT_FALSE(refused_answer.get());
    const auto info = install_answer.get();
    ASSERT_TRUE(info) << info.error().message;
    EXPECT_EQ((*info)["served"], 1);  // the first version request was the quick check's
    const auto launched = play_answer.get();
    ASSERT_TRUE(launched) << launched.error().message;
    ASSERT_TRUE(w.wait_for_exit());
    EXPECT_EQ(served->load(), 2);
}
