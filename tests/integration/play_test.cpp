// play itself: the version info from a stand-in site, an installed tree that the preparation's
// quick path accepts at once, and the small Java game in place of the loader's client.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>
#include <vector>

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
    ASSERT_TRUE(play(w.settings, w.app->handle, *w.st, {}, FifoPlace(w.st->op_lock)));
    ASSERT_TRUE(w.wait_for_exit());
    EXPECT_EQ(w.app->events_named("game-exit"), std::vector<json>{json(6)});
    EXPECT_EQ(w.app->events_named("game-started").size(), 1u);
    EXPECT_TRUE(w.app->events_named("progress").empty());  // the quick path sends nothing
}

// How late each task starts, in the order they are handed over, as on a busy machine.
std::vector<std::chrono::milliseconds> lateness;
std::atomic<std::size_t> started{0};

void tasks_late(std::function<void()> fn) {
    const auto late = lateness.at(started++);
    runtime::spawn_task([late, fn = std::move(fn)] {
        std::this_thread::sleep_for(late);
        fn();
    });
}

// Preparations run in the order of their calls, whenever their tasks start: the match start
// calls the quick `install` and then `play`, and the game starts only after the quick check;
// a `play` called first prepares first. A call refused before its preparation (a bad game
// code) holds up none of the later ones, whether its turn had come or not.
TEST(Play, PreparationsRunInTheOrderOfTheirCalls) {
    constexpr int refused = -1, taken = 0;  // else: which version request install's answer was
    struct Call {
        const char* name;
        json args;
        int late_ms;
        int answer;
    };
    struct Case {
        const char* what;
        std::vector<Call> calls;
    };
    const Case cases[] = {
        {"the match start",
         {{"play", {{"join", "bad"}}, 300, refused},
          {"install", {{"quick", true}}, 600, 1},
          {"play", json::object(), 0, taken}}},
        {"play first", {{"play", json::object(), 300, taken}, {"install", {{"quick", true}}, 0, 2}}},
        {"a refusal before its turn",
         {{"install", {{"quick", true}}, 300, 1},
          {"play", {{"join", "bad"}}, 0, refused},
          {"install", {{"quick", true}}, 0, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Installed w;
        auto served = std::make_shared<std::atomic<int>>(0);
        standin::route(*w.site, "GET", "/api/launcher/version", [served](const standin::Seen&) {
            const json doc = {{"minecraft", "1.20.1"}, {"forge", "47.4.0"}, {"mods", nullptr}, {"served", ++*served}};
            return standin::Reply{200, {{"Content-Type", "application/json"}}, doc.dump()};
        });
        auto* services = new command::Services{w.settings, w.app->handle, w.st, nullptr};  // as the Launcher
        lateness.clear();
        started = 0;
        for (const auto& call : c.calls) lateness.emplace_back(call.late_ms);
        std::vector<std::shared_ptr<std::promise<Result<json>>>> answers;
        for (const auto& call : c.calls) {
            auto answer = answers.emplace_back(std::make_shared<std::promise<Result<json>>>());
            app::Call dispatched{call.name, call.args,
                                 app::make_reply([answer](Result<json> r) { answer->set_value(std::move(r)); })};
            ASSERT_TRUE(shell::dispatch(*services, dispatched, tasks_late));
        }
        bool launched = false;
        for (std::size_t i = 0; i < c.calls.size(); ++i) {
            const auto& call = c.calls[i];
            SCOPED_TRACE(std::string(call.name) + " " + call.args.dump());
            auto got = answers[i]->get_future();
            ASSERT_EQ(got.wait_for(30s), std::future_status::ready) << "no answer: the line stopped";
            const auto r = got.get();
            if (call.answer == refused) {
                EXPECT_FALSE(r);
                continue;
            }
            ASSERT_TRUE(r) << r.error().message;
            if (call.answer == taken) launched = true;
            else EXPECT_EQ((*r)["served"], call.answer);
        }
        if (launched) {
            ASSERT_TRUE(w.wait_for_exit());
        }
        const auto prepared = std::ranges::count_if(c.calls, [](const Call& call) { return call.answer != refused; });
        EXPECT_EQ(served->load(), prepared);  // one version request each
    }
}
