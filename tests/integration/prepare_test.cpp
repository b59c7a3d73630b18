// Whole preparations against stand-in services on 127.0.0.1, with real tar, real Java and a
// loader installer compiled in the test.
#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "install/prepare/commands.hpp"
#include "install/prepare/prepare.hpp"
#include "integration/prepare_world.hpp"
#include "platform/runtime/fifo_lock.hpp"
#include "platform/runtime/process.hpp"
#include "support/closed_origin.hpp"
#include "support/tickets.hpp"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::HasSubstr;
using world::World;

// Builds the expected progress lines of one stage: a "0/n" line without the flag, then one line
// per item, each with " d" when downloaded. For example, list("mods", 2, true) gives "mods 0/2",
// "mods 1/2 d", "mods 2/2 d".
std::vector<std::string> list(const std::string& stage, int n, bool downloaded) {
    std::vector<std::string> out{stage + " 0/" + std::to_string(n)};
    for (int i = 1; i <= n; ++i)
        out.push_back(stage + " " + std::to_string(i) + "/" + std::to_string(n) + (downloaded ? " d" : ""));
    return out;
}

// Takes the left side by value and appends, so chains of + build one expected event sequence in
// stage order.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The fixture's list sizes: the client and five libraries (one of them twice; the arm64,
// macOS and Windows natives do not apply), twelve asset objects (two share a hash), four
// downloadable loader libraries, two mods.
const auto java_ev = std::vector<std::string>{"java 0/1 d", "java 1/1 d"};
const auto forge_ev = std::vector<std::string>{"forge 0/1 d", "forge 1/1 d"};
// n_libs is six: the client plus the five libraries counted above.
constexpr int n_libs = 6, n_assets = 12, n_forge = 4, n_mods = 2;

// Empties both the server's request log and the recorded events, the latter under the state's
// mutex, so the next requests() and events() show only what follows.
void clear(World& w) {
    standin::clear_log(*w.server);
    std::lock_guard g(w.app.state->m);
    w.app.state->events.clear();
}

// The ready key has the shape [minecraft, forge, mods], compared with a snapshot of
// launcher.ready_key.
json key_of(const json& info) {
    return json::array({info["minecraft"], info["forge"], info["mods"]});
}

// Collects every .part file anywhere under root, plus the runtime's temporary folder and the
// downloaded archive at the top. An empty result means a run left nothing half-done.
std::vector<std::string> leftovers(const fs::path& root) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.path().extension() == ".part") out.push_back(e.path().string());
    for (auto p : {root / "jre17.tmp", root / "OpenJDK17U-jre_x64_linux_hotspot_17.0.13_11.tar.gz"})
        if (fs::exists(p)) out.push_back(p.string());
    return out;
}

// Names directly inside dir, as a set so that directory order does not matter.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

TEST(Prepare, FirstInstallFromEmptyThenQuickPathThenRepairOfADeletedLibrary) {
    World w;
    // The first preparation of a run is a full one, whatever quick says.
    auto ready = prepare(w.settings, w.app.handle, w.launcher, true, FifoPlace(w.launcher.op_lock));
    ASSERT_TRUE(ready) << ready.error().message;
    // A first install shows every stage, each with downloads, and ends with a single done line.
    EXPECT_EQ(w.events(), java_ev + list("libraries", n_libs, true) + list("assets", n_assets, true) + forge_ev +
                              list("forge libraries", n_forge, true) + list("mods", n_mods, true) +
                              std::vector<std::string>{"done 1/1"});
    // The very first progress payload, with its exact fields, before anything is counted.
    EXPECT_EQ(w.app.events_named("progress").front().dump(),
              R"({"done":0,"downloading":true,"stage":"java","total":1})");

    const auto g = w.game();
    EXPECT_EQ(ready->game_path, g);
    EXPECT_EQ(ready->java_path, w.dir / "jre17" / "jdk-17.0.13+11-jre" / "bin" / "java");
    EXPECT_EQ(ready->base_doc, w.base_doc);
    EXPECT_EQ(ready->loader_doc, w.loader_doc);
    EXPECT_EQ(ready->info_doc, w.info);
    // java -version prints its version on stderr, hence the check on err.
    auto version = world::run(ready->java_path.string(), {"-version"});
    EXPECT_TRUE(version.exit.ok());
    EXPECT_THAT(version.err, HasSubstr("17."));

    // Only the linux natives, the first of a name winning.
    EXPECT_EQ(names_in(g / "natives"), (std::set<std::string>{"libglfw.so", "liblwjgl.so"}));
    EXPECT_EQ(world::read(g / "natives" / "liblwjgl.so"), "linux lwjgl");
    // Each asset object is stored under a folder named by the first two characters of its hash,
    // and its content must hash back to that name.
    for (auto& [name, object] : w.asset_index["objects"].items()) {
        const auto h = object["hash"].get<std::string>();
        EXPECT_EQ(world::sha1(world::read(g / "assets" / "objects" / h.substr(0, 2) / h)), h) << name;
    }
    EXPECT_EQ(world::read(g / "versions" / "1.20.1" / "1.20.1.jar"), w.client_jar);
    EXPECT_EQ(world::read(g / "versions" / "1.20.1-forge-47.4.0" / "1.20.1-forge-47.4.0.jar"), w.client_jar);
    EXPECT_TRUE(fs::exists(g / "libraries/net/minecraftforge/forge/1.20.1-47.4.0/forge-1.20.1-47.4.0-client.jar"));
    EXPECT_EQ(world::read(g / "launcher_profiles.json"), R"({"profiles":{}})");
    EXPECT_EQ(world::read(g / "mods" / ".kam-managed.json"), R"(["kam-core-1.4.2.jar","oculus-mc1.20.1-1.6.9.jar"])");
    EXPECT_EQ(leftovers(w.dir), std::vector<std::string>{});
    EXPECT_EQ(snapshot(w.launcher.ready_key), key_of(w.info));

    // Second run: the quick path asks only for the version info and sends no progress.
    clear(w);
    auto quick = prepare(w.settings, w.app.handle, w.launcher, true, FifoPlace(w.launcher.op_lock));
    ASSERT_TRUE(quick) << quick.error().message;
    EXPECT_EQ(w.requests(), std::vector<std::string>{"/api/launcher/version"});
    EXPECT_EQ(w.events(), std::vector<std::string>{});
    EXPECT_EQ(quick->java_path, ready->java_path);
    EXPECT_EQ(quick->loader_doc, w.loader_doc);

    // A missing library fails the quick check; the full run fetches that file and nothing else.
    fs::remove(g / "libraries" / world::lwjgl_path);
    clear(w);
    auto repaired = prepare(w.settings, w.app.handle, w.launcher, true, FifoPlace(w.launcher.op_lock));
    ASSERT_TRUE(repaired) << repaired.error().message;
    EXPECT_EQ(w.requests(), (std::vector<std::string>{"/api/launcher/version", "/mc/game/version_manifest_v2.json",
                                                      std::string("/maven/") + world::lwjgl_path}));
    EXPECT_TRUE(fs::exists(g / "libraries" / world::lwjgl_path));
    auto ev = w.events();
    // One "0/n" line plus n lines for each of the four verified stages, then done:
    // 1+6+1+12+1+4+1+2+1 = 29. There are no java or forge lines because both are in place.
    ASSERT_EQ(ev.size(), 1u + n_libs + 1 + n_assets + 1 + n_forge + 1 + n_mods + 1);
    EXPECT_EQ(ev.back(), "done 1/1");
    // Index n_libs is the last libraries line, since index 0 holds "libraries 0/6".
    EXPECT_EQ(ev[n_libs], "libraries 6/6 d");  // the downloaded file turns the flag on for good
}

TEST(Prepare, FullRunWithEverythingInPlaceVerifiesWithoutDownloading) {
    World w;
    ASSERT_TRUE(install::install(w.settings, w.app.handle, w.launcher, false, FifoPlace(w.launcher.op_lock)));
    clear(w);
    // Without quick the full path runs even though the ready key matches.
    auto again = install::install(w.settings, w.app.handle, w.launcher, false, FifoPlace(w.launcher.op_lock));
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(*again, w.info);
    // Every stage verifies without the " d" flag, and the java and forge stages send nothing.
    EXPECT_EQ(w.events(), list("libraries", n_libs, false) + list("assets", n_assets, false) +
                              list("forge libraries", n_forge, false) + list("mods", n_mods, false) +
                              std::vector<std::string>{"done 1/1"});
    EXPECT_EQ(w.requests(), (std::vector<std::string>{"/api/launcher/version", "/mc/game/version_manifest_v2.json"}));

    // A changed mod list (another order) is another ready key: quick runs in full.
    auto& mods = w.info["mods"];
    // Swapping the two mods changes the ready key's third element, so a quick request cannot
    // match.
    std::swap(mods[0], mods[1]);
    clear(w);
    ASSERT_TRUE(install::install(w.settings, w.app.handle, w.launcher, true, FifoPlace(w.launcher.op_lock)));
    EXPECT_EQ(w.events().back(), "done 1/1");
    EXPECT_EQ(snapshot(w.launcher.ready_key), key_of(w.info));
}

TEST(Prepare, QuickPathNeedsTheSameMods) {
    World w;
    w.info["mods"][0]["weight"] = 1;
    ASSERT_TRUE(install::install(w.settings, w.app.handle, w.launcher, false, FifoPlace(w.launcher.op_lock)));
    // 1 and 1.0 are one value of two kinds: another ready key, so the quick path is not taken.
    w.info["mods"][0]["weight"] = 1.0;
    clear(w);
    ASSERT_TRUE(install::install(w.settings, w.app.handle, w.launcher, true, FifoPlace(w.launcher.op_lock)));
    ASSERT_FALSE(w.events().empty());
    EXPECT_EQ(w.events().back(), "done 1/1");
    // Compared as dumped text, where 1 and 1.0 print differently.
    EXPECT_EQ(snapshot(w.launcher.ready_key)->dump(), key_of(w.info).dump());
    // The same document again: the quick path.
    clear(w);
    ASSERT_TRUE(install::install(w.settings, w.app.handle, w.launcher, true, FifoPlace(w.launcher.op_lock)));
    EXPECT_EQ(w.events(), std::vector<std::string>{});
    EXPECT_EQ(w.requests(), std::vector<std::string>{"/api/launcher/version"});
}

// Every emit throws, yet the preparation must finish and still record its ready key.
TEST(Prepare, EventsThatCannotBeSentDoNotFailThePreparation) {
    World w;
    w.app.handle.emit = [](const std::string&, const json&) { throw std::runtime_error("no page"); };
    auto ready = prepare(w.settings, w.app.handle, w.launcher, false, FifoPlace(w.launcher.op_lock));
    ASSERT_TRUE(ready) << ready.error().message;
    EXPECT_EQ(snapshot(w.launcher.ready_key), key_of(w.info));
}

// The version info may lack the base and loader versions or hold them as numbers: the
// preparation then installs 1.20.1 with loader 47.4.0.
TEST(Prepare, VersionsDefaultWhenTheInfoLacksThemOrHoldsNumbers) {
    World w;
    const json original = w.info;
    struct Row {
        const char* name;
        std::function<void(json&)> change;
    } rows[] = {
        {"both missing",
         [](json& i) {
             i.erase("minecraft");
             i.erase("forge");
         }},
        {"both numbers",
         [](json& i) {
             i["minecraft"] = 1.2;
             i["forge"] = 47;
         }},
        {"null and missing",
         [](json& i) {
             i["minecraft"] = nullptr;
             i.erase("forge");
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The same world is reused, so each row after the first runs quick on an installed tree.
        // The key must still hold the default versions.
        w.info = original;
        row.change(w.info);
        auto ready = prepare(w.settings, w.app.handle, w.launcher, true, FifoPlace(w.launcher.op_lock));
        ASSERT_TRUE(ready) << ready.error().message;
        EXPECT_EQ(snapshot(w.launcher.ready_key), json::array({"1.20.1", "47.4.0", original["mods"]}));
        EXPECT_EQ(ready->loader_doc, w.loader_doc);
        EXPECT_TRUE(fs::exists(w.game() / "versions" / "1.20.1-forge-47.4.0" / "1.20.1-forge-47.4.0.jar"));
    }
}

TEST(Prepare, RepairsWhatAnInterruptedRunLeftBehind) {
    World w;
    ASSERT_TRUE(install::install(w.settings, w.app.handle, w.launcher, false, FifoPlace(w.launcher.op_lock)));
    const auto g = w.game();
    // States a kill can leave: the runtime between removal and rename, a half-written
    // download, a native library and the loader jar missing beside their temporary files.
    fs::rename(w.dir / "jre17", w.dir / "jre17.tmp");
    world::write(w.dir / "OpenJDK17U-jre_x64_linux_hotspot_17.0.13_11.tar.gz", "half an archive");
    world::write(g / "natives" / "liblwjgl.so.part", "half");
    fs::remove(g / "natives" / "liblwjgl.so");
    const auto loader_jar = g / "versions" / "1.20.1-forge-47.4.0" / "1.20.1-forge-47.4.0.jar";
    fs::remove(loader_jar);
    world::write(fs::path(loader_jar) += ".part", "half");
    const auto mod = g / "mods" / "kam-core-1.4.2.jar";
    // A mod with the wrong content, which the run must replace until its sha256 matches the info.
    world::write(mod, "half a mod");

    clear(w);
    auto ready = prepare(w.settings, w.app.handle, w.launcher, false, FifoPlace(w.launcher.op_lock));
    ASSERT_TRUE(ready) << ready.error().message;
    EXPECT_TRUE(world::run(ready->java_path.string(), {"-version"}).exit.ok());
    EXPECT_EQ(world::read(g / "natives" / "liblwjgl.so"), "linux lwjgl");
    EXPECT_EQ(world::read(loader_jar), w.client_jar);
    EXPECT_EQ(world::sha256(world::read(mod)), w.info["mods"][0]["sha256"]);
    EXPECT_FALSE(fs::exists(w.dir / "jre17.tmp"));
    EXPECT_FALSE(fs::exists(w.dir / "OpenJDK17U-jre_x64_linux_hotspot_17.0.13_11.tar.gz"));
}

// One failing setup. With part set, message is only a piece of the error; events are the progress
// lines expected before the failure.
struct Failure {
    const char* name;
    std::function<void(World&)> setup;
    std::string message;  // exact, or with `part` a piece of it
    bool part;
    std::vector<std::string> events;
};

TEST(Prepare, EachFailureEndsThePreparationWithItsTextAndNothingAfter) {
    const auto through_assets = java_ev + list("libraries", n_libs, true) + list("assets", n_assets, true);
    const auto through_forge = through_assets + forge_ev + list("forge libraries", n_forge, true);
    std::string tail;
    for (int i = 26; i <= 40; ++i) tail += (i > 26 ? "\n" : "") + std::string("line ") + std::to_string(i);
    const std::vector<Failure> cases = {
        {"unknown base version", [](World& w) { w.info["minecraft"] = "1.99.9"; }, "unknown Minecraft version 1.99.9",
         false, java_ev},
        {"tar fails",
         [](World& w) { w.java_archive("jre.tar.gz", "not a tar archive"); },
         "failed to extract Java",
         false,
         {"java 0/1 d"}},
        {"no bin/java in the archive",
         [](World& w) {
             w.java_archive("jre.zip", world::zip({{"jdk/release", "x"}}));
         },
         "Java not found after extract", false, java_ev},
        {"package named game", [](World& w) { w.java_archive("game", "x"); }, "game", true, {"java 0/1 d"}},
        {"package named jre17", [](World& w) { w.java_archive("jre17", "x"); }, "jre17", true, {"java 0/1 d"}},
        {"package named location.txt",
         [](World& w) { w.java_archive("location.txt", "x"); },
         "location.txt",
         true,
         {"java 0/1 d"}},
        {"package climbing out",
         [](World& w) { w.java_archive("../jre.tar.gz", "x"); },
         "../jre.tar.gz",
         true,
         {"java 0/1 d"}},
        {"library path climbing out",
         [](World& w) {
             w.base_doc["libraries"][0]["downloads"]["artifact"]["path"] = "../../escape.jar";
             w.publish();
         },
         "../../escape.jar", true, java_ev},
        {"asset hash climbing out",
         [](World& w) {
             w.asset_index["objects"]["x.png"] = {{"hash", "../../../escape"}};
             w.publish();
         },
         "../../../escape", true, java_ev + list("libraries", n_libs, true)},
        {"installer fails loudly", [](World& w) { w.installer(world::Installer::fails_loudly); },
         "Forge installer failed:\n" + tail, false, through_assets + std::vector<std::string>{"forge 0/1 d"}},
        {"installer succeeds without a loader document",
         [](World& w) { w.installer(world::Installer::writes_nothing); }, "Forge installer failed:\nnothing to do",
         false, through_assets + std::vector<std::string>{"forge 0/1 d"}},
        {"hidden mod file name", [](World& w) { w.info["mods"][1]["file"] = ".hidden.jar"; },
         "bad mod file name .hidden.jar", false, through_forge},
        {"mod without a file name", [](World& w) { w.info["mods"][0].erase("file"); }, "bad mod file name ", false,
         through_forge},
        {"mod from another origin", [](World& w) { w.info["mods"][1]["url"] = "https://elsewhere.example/x.jar"; },
         "bad mod url https://elsewhere.example/x.jar", false, through_forge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        c.setup(w);
        {
            // The ready key is preset so that a failed run can be seen to leave it untouched.
            std::lock_guard g(w.launcher.ready_key.m);
            w.launcher.ready_key.value = json("earlier");
        }
        auto r = install::install(w.settings, w.app.handle, w.launcher, false, FifoPlace(w.launcher.op_lock));
        ASSERT_FALSE(r);
        if (c.part) EXPECT_THAT(r.error().message, HasSubstr(c.message));
        else EXPECT_EQ(r.error().message, c.message);
        EXPECT_EQ(w.events(), c.events);
        EXPECT_EQ(snapshot(w.launcher.ready_key), json("earlier"));
        // Neither escaping path may have produced a file outside the folders.
        EXPECT_FALSE(fs::exists(w.dir.parent_path() / "escape.jar"));
        EXPECT_FALSE(fs::exists(w.dir / "escape"));
        // No case may have fetched the package path with the bad name.
        for (auto& q : w.requests()) EXPECT_NE(q, "/java/game");
    }
}

// Game files that cannot be reached, or a disk that is full, fail with the library's or the
// system's own text.
TEST(Prepare, GameFilesThatCannotBeReachedFailWithTheHttpClientsText) {
    // An origin with nothing listening, so connections to it fail.
    const ClosedOrigin nobody;
    const std::string closed = nobody.origin();
    const std::function<void(Settings&)> cases[] = {
        [&](Settings& s) { s.MANIFEST_ORIGIN = closed; },  // a version document
        [&](Settings& s) { s.ASSET_ORIGIN = closed; },     // a download
    };
    for (const auto& point : cases) {
        World w;
        point(w.settings);
        auto r = install::install(w.settings, w.app.handle, w.launcher, false, FifoPlace(w.launcher.op_lock));
        ASSERT_FALSE(r);
        EXPECT_THAT(r.error().message, HasSubstr("Couldn't connect to server"));
        // The error names the URL in parentheses, starting with the unreachable origin.
        EXPECT_THAT(r.error().message, HasSubstr(" (" + closed + "/"));
    }
}

TEST(Prepare, AFullDiskFailsWithTheSystemsText) {
    World w;
    fs::create_directories(w.game());
    // Mounting needs privileges; without them the test is skipped.
    if (::mount("tmpfs", w.game().c_str(), "tmpfs", 0, "size=512k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << ")";
    // The client jar does not fit.
    const std::string jar(3 << 20, 'j');
    // The hash and size are set to match, so the jar passes the checks and fails only on writing.
    w.base_doc["downloads"]["client"]["sha1"] = world::sha1(jar);
    w.base_doc["downloads"]["client"]["size"] = jar.size();
    w.serve("/v1/objects/client.jar", jar);
    w.publish();
    auto r = install::install(w.settings, w.app.handle, w.launcher, false, FifoPlace(w.launcher.op_lock));
    ::umount2(w.game().c_str(), MNT_DETACH);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, std::strerror(ENOSPC));
}

TEST(Prepare, InstallCallsAndAFolderMoveAreServedInArrivalOrder) {
    World w;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<int> asked{0};
    // Every preparation emits a marker when it asks for the version info. Only the first one then
    // blocks on the gate while it holds op_lock.
    w.on_version = [&] {
        w.app.handle.emit("marker", "version");
        if (asked++ == 0) opened.wait();  // the first preparation holds op_lock meanwhile
    };
    auto wait_for = [](auto pred) {
        for (int i = 0; i < 3000 && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return pred();
    };
    std::thread a([&] {
        EXPECT_TRUE(install::install(w.settings, w.app.handle, w.launcher, false, FifoPlace(w.launcher.op_lock)));
    });
    // b starts only once a has asked, so a's ticket comes first.
    ASSERT_TRUE(wait_for([&] { return asked.load() == 1; }));
    std::thread b([&] {
        EXPECT_TRUE(install::install(w.settings, w.app.handle, w.launcher, false, FifoPlace(w.launcher.op_lock)));
    });
    // b now waits for its ticket. The move's guard below takes a third ticket, behind both
    // preparations.
    ASSERT_TRUE(wait_for_tickets(w.launcher.op_lock, 2));
    EXPECT_EQ(fifo_tickets(w.launcher.op_lock), 2u);
    std::thread move([&] {
        FifoGuard hold(w.launcher.op_lock);
        w.app.handle.emit("marker", "move");
    });
    ASSERT_TRUE(wait_for_tickets(w.launcher.op_lock, 3));
    EXPECT_EQ(fifo_tickets(w.launcher.op_lock), 3u);
    // Releasing a lets the queue run: a, then b, then the move.
    gate.set_value();
    a.join();
    b.join();
    move.join();

    std::vector<std::string> order;
    // Keeps the markers and, for each stage, its first progress line (done 0) or its done line,
    // giving one entry per stage start.
    for (auto& [name, payload] : w.app.events())
        if (name == "marker") order.push_back(payload.get<std::string>());
        else if (payload["stage"] == "done" || payload["done"] == 0)
            order.push_back(payload["stage"].get<std::string>());
    // The whole first run, then the second without java and forge, then the move last.
    EXPECT_EQ(order, (std::vector<std::string>{"version", "java", "libraries", "assets", "forge", "forge libraries",
                                               "mods", "done", "version", "libraries", "assets", "forge libraries",
                                               "mods", "done", "move"}));
}

}  // namespace
