// play itself: the version info from a stand-in site, an installed tree that the preparation's
// quick path accepts at once, and the small Java game in place of the loader's client.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "install/game/commands.hpp"
#include "platform/http/client.hpp"
#include "standin/standin.hpp"
#include "support/test_app.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

TEST(Play, QuickPreparationThenTheGameRunsToItsEnd) {
    char tmpl[] = "/tmp/kam-play-XXXXXX";
    const fs::path data = ::mkdtemp(tmpl);
    const fs::path game = data / "game";
    const std::string id = "1.20.1-forge-47.4.0";
    fs::create_directories(game / "versions" / "1.20.1");
    fs::create_directories(game / "versions" / id);
    fs::create_directories(data / "jre17" / "jdk-17" / "bin");
    fs::create_symlink("/usr/bin/java", data / "jre17" / "jdk-17" / "bin" / "java");
    std::ofstream(game / "versions" / "1.20.1" / "1.20.1.json") << R"({"id":"1.20.1"})";
    std::ofstream(game / "versions" / id / (id + ".json")) << json{
        {"id", id}, {"mainClass", "Game"}, {"arguments", {{"jvm", {"-cp", "${classpath}"}}, {"game", {"exit", "6"}}}}};
    const fs::path build = data / "build";
    fs::create_directories(build);
    ASSERT_EQ(
        std::system(("javac -d '" + build.string() + "' '" KAM_GAME_SOURCE "' && jar cf '" +
                     (game / "versions" / id / (id + ".jar")).string() + "' -C '" + build.string() + "' Game.class")
                        .c_str()),
        0);

    auto site = standin::start();
    standin::route_static(
        *site, "/api/launcher/version",
        {200, {{"Content-Type", "application/json"}}, R"({"minecraft":"1.20.1","forge":"47.4.0","mods":null})"});
    Settings settings;
    settings.site_origin = standin::origin(*site);
    settings.ca_file = standin::test_ca().cert_file;
    settings.CLIENT_ID = "00c0ffee00c0ffee";
    auto* st = new Launcher;  // the game's tasks may outlive the test by a moment
    auto client = http::make_client({"kam-test", settings.ca_file});
    ASSERT_TRUE(client);
    st->client = *client;
    st->ready_key.value = json::array({"1.20.1", "47.4.0", nullptr});
    st->session.value = Session{"site", "game-token", "uuid", "Player"};
    TestApp app(data);

    ASSERT_TRUE(play(settings, app.handle, *st, {}));
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (app.events_named("game-exit").empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(app.events_named("game-exit"), std::vector<json>{json(6)});
    EXPECT_EQ(app.events_named("game-started").size(), 1u);
    EXPECT_TRUE(app.events_named("progress").empty());  // the quick path sends nothing
    fs::remove_all(data);
}
