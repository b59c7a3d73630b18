// The Java runtime and mod pack steps on their own, against stand-in services on 127.0.0.1
// with real tar and real zip archives.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <set>

#include "install/prepare/prepare.hpp"
#include "integration/prepare_world.hpp"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::HasSubstr;
using world::World;

void clear(World& w) {
    standin::clear_log(*w.server);
    std::lock_guard g(w.app.state->m);
    w.app.state->events.clear();
}

// Takes a by value, appends b and returns it. For example, {"forge 0/1 d", "forge 1/1 d"} +
// libraries_in_place gives seven lines.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Only direct entries and only their file names, hidden ones included.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

TEST(JavaStep, TarFailureKeepsTheArchiveAndTheEarlierRuntime) {
    World w;
    world::write(w.dir / "jre17" / "old" / "bin" / "java", "old");
    fs::remove(w.dir / "jre17" / "old" / "bin" / "java");  // present folder, no runtime: installs
    // An archive that is not gzip-compressed tar, so extraction has to fail after the download.
    w.java_archive("jre.tar.gz", "garbage");
    auto r = install::install_java(w.settings, w.launcher.client, w.dir, [](auto&&...) {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "failed to extract Java");
    // The downloaded archive stays for a retry. The partial jre17.tmp is left aside, and the
    // earlier jre17 tree is untouched, so extraction never worked in jre17 itself.
    EXPECT_TRUE(fs::exists(w.dir / "jre.tar.gz"));
    EXPECT_TRUE(fs::is_directory(w.dir / "jre17.tmp"));
    EXPECT_TRUE(fs::is_directory(w.dir / "jre17" / "old"));
    // The next attempt finds the archive by its digest and does not fetch it again.
    clear(w);
    EXPECT_FALSE(install::install_java(w.settings, w.launcher.client, w.dir, [](auto&&...) {}));
    // The retry fails again on the same bytes, and none of its requests is for the archive.
    for (auto& q : w.requests()) EXPECT_NE(q, "/java/jre.tar.gz");
}

TEST(JavaStep, ZipRuntimeKeepsModesAndLinksAndRefusesEscapes) {
    const std::string top = "jdk-17.0.13+11-jre/";
    {
        World w;
        // A directory entry, an executable shell script as bin/java, bin/java17 as a link to
        // "java", and a plain library. Running the link proves both the mode and the link survived
        // extraction.
        w.java_archive("jre.zip", world::zip({{top, ""},
                                              {top + "bin/java", "#!/bin/sh\necho fake-java \"$@\"\n", 0755},
                                              {top + "bin/java17", "", 0777, "java"},
                                              {top + "lib/libjli.so", "lib"}}));
        auto java = install::install_java(w.settings, w.launcher.client, w.dir, [](auto&&...) {});
        ASSERT_TRUE(java) << java.error().message;
        // install_java answers the path of the java in bin, so parent_path() is that bin
        // directory.
        EXPECT_EQ(world::run((java->parent_path() / "java17").string(), {"-version"}).out, "fake-java -version\n");
        EXPECT_TRUE(fs::is_symlink(java->parent_path() / "java17"));
    }
    struct Bad {
        const char* name;
        std::function<std::vector<world::ZipEntry>(const fs::path& outside)> entries;
    };
    const std::vector<Bad> bad = {
        {"parent component",
         [&](const fs::path&) {
             // Two ".." steps from the top folder climb above the extraction root.
             return std::vector<world::ZipEntry>{{top + "../../escape", "x"}};
         }},
        {"absolute name",
         [&](const fs::path& out) {
             return std::vector<world::ZipEntry>{{(out / "escape").string(), "x"}};
         }},
        {"write through a link",
         [&](const fs::path& out) {
             // First lib becomes a link to the outside folder, then lib/escape would be written
             // through that link.
             return std::vector<world::ZipEntry>{{top + "lib", "", 0777, out.string()}, {top + "lib/escape", "x"}};
         }},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        World w;
        const auto outside = w.dir / "outside";
        fs::create_directories(outside);
        w.java_archive("jre.zip", world::zip(b.entries(outside)));
        auto java = install::install_java(w.settings, w.launcher.client, w.dir, [](auto&&...) {});
        EXPECT_FALSE(java);
        // A refused archive writes nothing outside and leaves no jre17 installed.
        EXPECT_FALSE(fs::exists(outside / "escape"));
        EXPECT_FALSE(fs::exists(w.dir / "escape"));
        EXPECT_FALSE(fs::exists(w.dir / "jre17"));
    }
}

TEST(SyncMods, ReplacesThePacksModsAndLeavesThePlayersOwn) {
    World w;
    const auto g = w.game();
    const auto mods = g / "mods";
    auto& list = w.info["mods"];
    const auto a = list[0]["file"].get<std::string>(), b = list[1]["file"].get<std::string>();
    world::write(mods / a, "changed by the player");
    world::write(mods / "old-pack-mod.jar", "dropped from the pack");
    world::write(mods / "players-own.jar", "mine");
    world::write(mods / ".hidden.jar", "hidden");
    world::write(g / "x.jar", "outside");
    // The old managed list also names three entries that must survive. These are "../x.jar"
    // (outside mods), ".hidden.jar" (a hidden name), and a 20-byte name with a NUL after
    // "players-own.jar". Cut at the NUL, that last name would point at the player's own mod.
    world::write(mods / ".kam-managed.json", json::array({a, "old-pack-mod.jar", "../x.jar", ".hidden.jar",
                                                          std::string("players-own.jar\0.jar", 20)})
                                                 .dump());
    std::vector<std::string> seen;
    auto progress = [&](const std::string& s, std::uint64_t d, std::uint64_t t, bool) {
        seen.push_back(s + " " + std::to_string(d) + "/" + std::to_string(t));
    };

    // A failed download removes nothing and keeps the old list.
    auto broken = list;
    // A wrong digest for b makes its download fail the hash check after a's download may already
    // have run.
    broken[1]["sha256"] = world::sha256("other bytes");
    auto r = install::sync_mods(w.settings, w.launcher.client, g, broken, progress);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "hash mismatch: " + w.origin + "/files/mods/" + b);
    EXPECT_TRUE(fs::exists(mods / "old-pack-mod.jar"));
    // The old list is kept, so a later sync still knows old-pack-mod.jar is the launcher's to
    // remove.
    EXPECT_THAT(world::read(mods / ".kam-managed.json"), HasSubstr("old-pack-mod.jar"));

    seen.clear();
    ASSERT_TRUE(install::sync_mods(w.settings, w.launcher.client, g, list, progress));
    // The total counts the pack's two mods.
    EXPECT_EQ(seen.front(), "mods 0/2");
    // The player's edited copy of a is replaced by the pack's bytes.
    EXPECT_EQ(world::sha256(world::read(mods / a)), list[0]["sha256"]);
    EXPECT_TRUE(fs::exists(mods / b));
    EXPECT_FALSE(fs::exists(mods / "old-pack-mod.jar"));
    EXPECT_EQ(world::read(mods / "players-own.jar"), "mine");
    EXPECT_EQ(world::read(mods / ".hidden.jar"), "hidden");
    EXPECT_EQ(world::read(g / "x.jar"), "outside");
    // The new list names exactly the pack's mods in pack order. The entries that were not removed
    // are dropped from it.
    EXPECT_EQ(world::read(mods / ".kam-managed.json"), json::array({a, b}).dump());

    // No mod list at all: every managed mod goes, the player's stay.
    seen.clear();
    // A null mod list counts as an empty pack, which gives a single "mods 0/0" line.
    ASSERT_TRUE(install::sync_mods(w.settings, w.launcher.client, g, nullptr, progress));
    EXPECT_EQ(seen, std::vector<std::string>{"mods 0/0"});
    EXPECT_EQ(names_in(mods), (std::set<std::string>{".hidden.jar", ".kam-managed.json", "players-own.jar"}));
    EXPECT_EQ(world::read(mods / ".kam-managed.json"), "[]");
}

TEST(ForgeStep, RerunsTheCachedInstallerForAMissingGeneratedLibraryOnly) {
    World w;
    // A full prepare lays down the loader, its libraries and the installer cache that the reruns
    // below rely on.
    auto ready = prepare(w.settings, w.app.handle, w.launcher, false, FifoPlace(w.launcher.op_lock));
    ASSERT_TRUE(ready) << ready.error().message;
    const auto g = w.game();
    const auto id = std::string("1.20.1-forge-47.4.0");
    const auto doc = g / "versions" / id / (id + ".json");
    // A library that the installer makes, not one that is downloaded, so only rerunning the
    // installer can bring it back.
    const auto generated = g / "libraries/net/minecraftforge/forge/1.20.1-47.4.0/forge-1.20.1-47.4.0-client.jar";
    const auto loader_jar = g / "versions" / id / (id + ".jar");
    std::vector<std::string> seen;
    auto progress = [&](const std::string& s, std::uint64_t d, std::uint64_t t, bool dl) {
        seen.push_back(s + " " + std::to_string(d) + "/" + std::to_string(t) + (dl ? " d" : ""));
    };
    auto run = [&] {
        seen.clear();
        standin::clear_log(*w.server);
        // Each run starts with empty progress and request logs, so the checks see that run alone.
        return install::install_forge(w.settings, w.launcher.client, g, "1.20.1", "47.4.0", ready->java_path, progress);
    };
    // Four libraries checked, one progress line per count from 0 to 4.
    const std::vector<std::string> libraries_in_place = {"forge libraries 0/4", "forge libraries 1/4",
                                                         "forge libraries 2/4", "forge libraries 3/4",
                                                         "forge libraries 4/4"};

    // Everything in place: no request, no installer.
    auto same = run();
    ASSERT_TRUE(same) << same.error().message;
    EXPECT_EQ(*same, w.loader_doc);
    // With everything present, the step checks files locally and asks the server for nothing.
    EXPECT_EQ(w.requests(), std::vector<std::string>{});
    EXPECT_EQ(seen, libraries_in_place);

    // A generated library gone, or a loader document that does not parse: the installer runs
    // again from ".cache" (only its digest is asked for); the player's profiles file and a
    // missing loader jar are handled as before.
    for (const auto& broken : {std::string("generated library"), std::string("loader document")}) {
        SCOPED_TRACE(broken);
        if (broken == "generated library") fs::remove(generated);
        else world::write(doc, "{\"id\":");
        // A player's profiles file that the installer run must leave byte for byte.
        world::write(g / "launcher_profiles.json", R"({"profiles":{"mine":{}}})");
        fs::remove(loader_jar);
        auto again = run();
        ASSERT_TRUE(again) << again.error().message;
        EXPECT_EQ(*again, w.loader_doc);
        EXPECT_EQ(w.requests(), std::vector<std::string>{
                                    "/net/minecraftforge/forge/1.20.1-47.4.0/forge-1.20.1-47.4.0-installer.jar.sha1"});
        EXPECT_EQ(seen, (std::vector<std::string>{"forge 0/1 d", "forge 1/1 d"} + libraries_in_place));
        EXPECT_TRUE(fs::exists(generated));
        EXPECT_EQ(world::read(g / "launcher_profiles.json"), R"({"profiles":{"mine":{}}})");
        // The loader jar that was deleted is back, holding the client jar's bytes.
        EXPECT_EQ(world::read(loader_jar), w.client_jar);
    }
}

}  // namespace
