/*
 * Tests install::ranked_only and install::restore_extras on real directory trees. make writes a
 * tree from a map of relative paths to contents, and read walks one back into the same form. files
 * drops the folder keys that the files under them already imply. Each table case gives the tree
 * before, after ranked_only and after restore_extras. The other tests cover a restore with no
 * stash, options edited between the two calls, options that are not text, and a ranked_only cut
 * short by a file size limit in a forked child.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "install/game/ranked.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;  // relative path -> bytes; "x/" is a folder

namespace {

// A key ending in "/" creates only that folder. Any other key gets its parent folders, then its
// bytes written in binary mode, so "\r\n" survives. An existing file is overwritten, which later
// tests use to stand for the game rewriting its options.
void make(const fs::path& root, const Tree& tree) {
    for (auto& [name, bytes] : tree) {
        if (name.ends_with("/")) {
            fs::create_directories(root / name);
            continue;
        }
        fs::create_directories((root / name).parent_path());
        std::ofstream(root / name, std::ios::binary) << bytes;
    }
}

// Every folder comes back as "rel/" with an empty value and every file with its exact bytes. This
// includes an empty stash folder, which therefore shows as kStash mapped to "".
Tree read(const fs::path& root) {
    Tree t;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        const auto rel = fs::relative(e.path(), root).string();
        if (e.is_directory()) {
            t[rel + "/"] = "";
        } else {
            std::ifstream in(e.path(), std::ios::binary);
            t[rel] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return t;
}

// The tree with every folder that holds something left implicit, for shorter tables.
Tree files(const Tree& t) {
    Tree out;
    for (auto& [k, v] : t) {
        // A folder key is dropped when another key starts with it. For example, "mods/" goes
        // whenever "mods/core.jar" exists, but an empty "mods/.ranked-off/" stays, which is why
        // the restored tables list kStash.
        if (k.ends_with("/") &&
            std::any_of(t.begin(), t.end(), [&](auto& o) { return o.first != k && o.first.starts_with(k); }))
            continue;
        out[k] = v;
    }
    return out;
}

// The stash folder in the "/"-ended folder-key form that read produces.
const std::string kStash = "mods/.ranked-off/";

struct Case {
    const char* name;
    Tree before;
    Tree ranked;    // after ranked_only
    Tree restored;  // after restore_extras
};

std::vector<Case> cases() {
    // CRLF line ends and no final newline. After ranked_only, the other lines are rewritten with
    // "\n" and a final newline, and packs.txt holds the two pack lines joined by "\n" with no
    // final newline.
    const std::string crlf_options =
        "version:3465\r\nresourcePacks:[\"vanilla\",\"file/x.zip\"]\r\nlang:en_us\r\n"
        "incompatibleResourcePacks:[]\r\nfov:0.5";
    const std::string packs = "resourcePacks:[\"vanilla\",\"file/x.zip\"]\nincompatibleResourcePacks:[]";
    // Mixed line ends, with enableShaders set twice. Every occurrence is switched to false while
    // the rest of the bytes, "\r\n" included, stay as they were, and the stash keeps the untouched
    // copy.
    const std::string shaders_on = "enableShaders=true\nshaderPack=a.zip\r\nenableShaders=true\n";
    const std::string shaders_off = "enableShaders=false\nshaderPack=a.zip\r\nenableShaders=false\n";
    // In the first case, only entries ending in lowercase ".jar" and not named in the managed list
    // are stashed: extra.jar and the folder dir.jar move, y.JAR and readme.txt stay. With no list,
    // or one holding a non-string, every ".jar" entry moves, even one named just ".jar". packs.txt
    // is written even when empty, but only if options.txt exists.
    return {
        {"managed_and_extra_mods_with_options_and_shaders",
         {{"mods/.kam-managed.json", R"(["core.jar","voice.jar"])"},
          {"mods/core.jar", "C"},
          {"mods/voice.jar", "V"},
          {"mods/extra.jar", "E"},
          {"mods/y.JAR", "Y"},
          {"mods/readme.txt", "R"},
          {"mods/dir.jar/inner.class", "D"},
          {"options.txt", crlf_options},
          {"config/oculus.properties", shaders_on}},
         {{"mods/.kam-managed.json", R"(["core.jar","voice.jar"])"},
          {"mods/core.jar", "C"},
          {"mods/voice.jar", "V"},
          {"mods/y.JAR", "Y"},
          {"mods/readme.txt", "R"},
          {kStash + "extra.jar", "E"},
          {kStash + "dir.jar/inner.class", "D"},
          {kStash + "packs.txt", packs},
          {kStash + "oculus.properties", shaders_on},
          {"options.txt", "version:3465\nlang:en_us\nfov:0.5\n"},
          {"config/oculus.properties", shaders_off}},
         {{"mods/.kam-managed.json", R"(["core.jar","voice.jar"])"},
          {"mods/core.jar", "C"},
          {"mods/voice.jar", "V"},
          {"mods/extra.jar", "E"},
          {"mods/y.JAR", "Y"},
          {"mods/readme.txt", "R"},
          {"mods/dir.jar/inner.class", "D"},
          {kStash, ""},
          {"options.txt",
           "version:3465\nlang:en_us\nfov:0.5\nresourcePacks:[\"vanilla\",\"file/x.zip\"]\n"
           "incompatibleResourcePacks:[]\n"},
          {"config/oculus.properties", shaders_on}}},
        {"no_managed_list_options_and_config_missing",
         {{"mods/core.jar", "C"}, {"mods/.jar", "J"}},
         {{kStash + "core.jar", "C"}, {kStash + ".jar", "J"}},
         {{"mods/core.jar", "C"}, {"mods/.jar", "J"}, {kStash, ""}}},
        {"no_extras_and_shaders_already_off",
         {{"mods/.kam-managed.json", R"(["core.jar"])"},
          {"mods/core.jar", "C"},
          {"options.txt", "a:1\nb:2"},
          {"config/oculus.properties", "enableShaders=false"}},
         {{"mods/.kam-managed.json", R"(["core.jar"])"},
          {"mods/core.jar", "C"},
          {kStash + "packs.txt", ""},
          {kStash + "oculus.properties", "enableShaders=false"},
          {"options.txt", "a:1\nb:2\n"},
          {"config/oculus.properties", "enableShaders=false"}},
         {{"mods/.kam-managed.json", R"(["core.jar"])"},
          {"mods/core.jar", "C"},
          {kStash, ""},
          {"options.txt", "a:1\nb:2\n"},
          {"config/oculus.properties", "enableShaders=false"}}},
        // The stash still holds an older c.jar that could not come back because "mods" has
        // one of that name: neither copy may be lost.
        {"stash_entry_colliding_with_a_mod",
         {{"mods/.kam-managed.json", "[]"}, {"mods/c.jar", "new"}, {kStash + "c.jar", "old"}},
         {{"mods/.kam-managed.json", "[]"}, {kStash + "c.jar", "old"}, {kStash + "c (2).jar", "new"}},
         {{"mods/.kam-managed.json", "[]"}, {"mods/c.jar", "old"}, {"mods/c (2).jar", "new"}, {kStash, ""}}},
        {"managed_list_not_an_array_of_texts",
         {{"mods/.kam-managed.json", R"(["core.jar", 3])"}, {"mods/core.jar", "C"}},
         {{"mods/.kam-managed.json", R"(["core.jar", 3])"}, {kStash + "core.jar", "C"}},
         {{"mods/.kam-managed.json", R"(["core.jar", 3])"}, {"mods/core.jar", "C"}, {kStash, ""}}},
    };
}

}  // namespace

// Each call runs twice, so a repeated ranked_only or restore_extras must leave the same tree as a
// single one.
TEST(Ranked, RoundTripTable) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        const support::TempDir d{"kam-ranked"};
        make(d.path, c.before);
        ASSERT_TRUE(install::ranked_only(d.path));
        EXPECT_EQ(files(read(d.path)), c.ranked);
        // A second ranked launch first brings everything back, then stashes it again.
        ASSERT_TRUE(install::ranked_only(d.path));
        EXPECT_EQ(files(read(d.path)), c.ranked);
        ASSERT_TRUE(install::restore_extras(d.path));
        EXPECT_EQ(files(read(d.path)), c.restored);
        ASSERT_TRUE(install::restore_extras(d.path));
        EXPECT_EQ(files(read(d.path)), c.restored);
    }
}

// With no stash folder, the restore changes nothing, not even the CRLF options file, and creates
// no stash folder.
TEST(Ranked, RestoreWithoutStashTouchesNothing) {
    const support::TempDir d{"kam-ranked"};
    const Tree tree{{"mods/x.jar", "X"}, {"options.txt", "resourcePacks:[]\r\n"}};
    make(d.path, tree);
    ASSERT_TRUE(install::restore_extras(d.path));
    EXPECT_EQ(files(read(d.path)), tree);
}

TEST(Ranked, RestoreMergesPacksIntoMissingOrEditedOptions) {
    const support::TempDir d{"kam-ranked"};
    make(d.path, {{"mods/", ""}, {"options.txt", "a:1\nresourcePacks:[\"x\"]\n"}});
    ASSERT_TRUE(install::ranked_only(d.path));
    // The game rewrote its options meanwhile, pack line included: the stashed one wins.
    make(d.path, {{"options.txt", "resourcePacks:[\"game\"]\r\na:2\r\n"}});
    ASSERT_TRUE(install::restore_extras(d.path));
    EXPECT_EQ(read(d.path)["options.txt"], "a:2\nresourcePacks:[\"x\"]\n");

    ASSERT_TRUE(install::ranked_only(d.path));
    // With options.txt gone, the restore creates it holding only the stashed pack line plus a
    // newline.
    fs::remove(d.path / "options.txt");
    ASSERT_TRUE(install::restore_extras(d.path));
    EXPECT_EQ(read(d.path)["options.txt"], "resourcePacks:[\"x\"]\n");
}

TEST(Ranked, OptionsThatAreNotTextAreNeverReplacedByThePackLines) {
    const support::TempDir d{"kam-ranked"};
    make(d.path, {{"mods/", ""}, {"options.txt", "a:1\nresourcePacks:[\"x\"]\n"}});
    ASSERT_TRUE(install::ranked_only(d.path));
    // Options that are not text are left byte for byte, and packs.txt stays in the stash, so the
    // pack lines are not lost.
    make(d.path, {{"options.txt", "a:\xff\n"}});
    ASSERT_TRUE(install::restore_extras(d.path));
    auto t = read(d.path);
    EXPECT_EQ(t["options.txt"], "a:\xff\n");
    EXPECT_EQ(t[kStash + "packs.txt"], "resourcePacks:[\"x\"]");
}

// A write that fails part-way (the file size limit hits one rewrite after the other) must
// leave everything recoverable: the next restore gives back the original tree exactly.
TEST(Ranked, FailureHalfWayLosesNothing) {
    const std::string packs = "resourcePacks:[\"vanilla\"]\nincompatibleResourcePacks:[]";
    const std::string rest = "version:3465\nlang:en_us\nrenderDistance:12\nkey_key.jump:key.keyboard.space\n";
    const std::string shaders =
        "enableShaders=true\nshaderPack=a-pack-with-a-long-name.zip\ncolorSpace=SRGB\nhandDepth=0.125\n";
    const Tree original{{"mods/.kam-managed.json", R"(["core.jar"])"},
                        {"mods/core.jar", "C"},
                        {"mods/extra.jar", "E"},
                        {"mods/more.jar", "M"},
                        {"options.txt", rest + packs + "\n"},
                        {"config/oculus.properties", shaders}};
    // These orderings are what make each limit in the list below stop a later write. For example,
    // a limit of packs.size() lets packs.txt through, but the rewritten options.txt, at
    // rest.size() bytes, cannot fit.
    ASSERT_LT(packs.size(), rest.size());
    ASSERT_LT(rest.size(), shaders.size());
    // Each limit lets the writes before it through and stops the next one: packs.txt,
    // options.txt, the stashed shader settings, the switched shader settings.
    for (rlim_t limit : {rlim_t{0}, rlim_t(packs.size()), rlim_t(rest.size()), rlim_t(shaders.size())}) {
        SCOPED_TRACE(limit);
        const support::TempDir d{"kam-ranked"};
        make(d.path, original);
        // The limit is set only in the child, so the parent's restore and checks run without it.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit r{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &r);
            ::_exit(install::ranked_only(d.path) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        // Exit status 1 means ranked_only itself returned failure rather than the child dying.
        EXPECT_EQ(WEXITSTATUS(status), 1) << "the limited write should have failed";
        ASSERT_TRUE(install::restore_extras(d.path));
        // The restore must give back the original tree exactly, apart from the stash folder, which
        // is left behind empty.
        Tree expected = original;
        expected[kStash] = "";
        EXPECT_EQ(files(read(d.path)), expected);
    }
}
