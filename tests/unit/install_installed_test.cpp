/*
 * Tests install::installed, which decides from the files already on disk whether a base game
 * version plus a loader version is ready to launch with a given mod list. Game builds a fresh fake
 * game directory under the temp folder, and each ReadyCase makes one change to it. The test
 * snapshots the whole tree before the check and compares it afterwards, so the check must never
 * write. When ready, the result pairs the base document with the loader document, and the base
 * document keeps all of its library entries.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

#include "install/prepare/prepare.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The base document mixes entries the check needs with ones it must skip: the arm64 natives and
// the osx-only library have no file on disk, one entry has no artifact and one has an artifact
// that is a plain string, yet the untouched game counts as ready.
const char* base_doc = R"({"id":"1.20.1","libraries":[
  {"name":"org:a:1","downloads":{"artifact":{"path":"org/a/1/a-1.jar"}}},
  {"name":"org:n:1:natives-linux","downloads":{"artifact":{"path":"org/n/1/n-1-natives-linux.jar"}}},
  {"name":"org:n:1:natives-linux-arm64","downloads":{"artifact":{"path":"org/n/1/n-1-natives-linux-arm64.jar"}}},
  {"name":"org:m:1","rules":[{"action":"allow","os":{"name":"osx"}}],
   "downloads":{"artifact":{"path":"org/m/1/m-1.jar"}}},
  {"name":"org:noartifact:1","downloads":{"classifiers":{}}},
  {"name":"org:odd:1","downloads":{"artifact":"org/odd/1/odd-1.jar"}}
]})";
const char* loader_doc = R"({"id":"1.20.1-forge-47.4.0","libraries":[
  {"name":"net:f:47","downloads":{"artifact":{"path":"net/f/47/f-47.jar"}}}
]})";

struct Game {
    // The process id keeps concurrent test processes apart, and the constructor clears the folder
    // first so files left by an earlier run cannot make a case pass.
    fs::path root = fs::temp_directory_path() / ("kam-ready-" + std::to_string(::getpid()));
    fs::path dir = root / "game";
    // The mod list names exactly the two jars that the constructor writes under mods.
    json mods = json::parse(R"([{"file":"one.jar"},{"file":"two.jar"}])");

    Game() {
        fs::remove_all(root);
        put("versions/1.20.1/1.20.1.json", base_doc);
        put("versions/1.20.1/1.20.1.jar", "jar");
        put("versions/1.20.1-forge-47.4.0/1.20.1-forge-47.4.0.json", loader_doc);
        put("versions/1.20.1-forge-47.4.0/1.20.1-forge-47.4.0.jar", "jar");
        // Only the libraries this machine needs get a file, which is what makes the "complete" row
        // ready.
        for (const char* lib : {"org/a/1/a-1.jar", "org/n/1/n-1-natives-linux.jar", "net/f/47/f-47.jar"})
            put(std::string("libraries/") + lib, "lib");
        put("mods/one.jar", "1");
        put("mods/two.jar", "2");
        put("assets/objects/ab/abcd", "asset");
    }
    ~Game() { fs::remove_all(root); }
    void put(const std::string& rel, const std::string& text) {
        fs::create_directories((dir / rel).parent_path());
        // trunc replaces earlier content, so a case can rewrite a file with other text or make it
        // empty.
        std::ofstream(dir / rel, std::ios::binary | std::ios::trunc) << text;
    }
    void drop(const std::string& rel) { fs::remove_all(dir / rel); }
    // Every entry with its size and change time, to show the check writes nothing.
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> tree() const {
        std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> out;
        // The walk starts at root rather than dir, so folders moved out to root and linked back
        // are also covered; folders record size 0.
        for (const auto& e : fs::recursive_directory_iterator(root))
            out[e.path().string()] = {e.is_regular_file() ? e.file_size() : 0, e.last_write_time()};
        return out;
    }
};

// One row: a label, a change applied to a fresh Game, and whether installed should still report
// ready afterwards.
struct ReadyCase {
    const char* what;
    std::function<void(Game&)> change;
    bool ready;
};

TEST(Installed, OneChangePerRow) {
    // The rows show that library jars only need to exist, even as an empty file or a folder. The
    // loader client jar is required, but the base client jar and the asset objects are not. Extra
    // mods do no harm, while a missing listed mod, a nameless entry or a name that leaves the mods
    // folder makes the game not ready.
    const ReadyCase cases[] = {
        {"complete", [](Game&) {}, true},
        {"loader document missing", [](Game& g) { g.drop("versions/1.20.1-forge-47.4.0/1.20.1-forge-47.4.0.json"); },
         false},
        {"loader document truncated",
         [](Game& g) { g.put("versions/1.20.1-forge-47.4.0/1.20.1-forge-47.4.0.json", R"({"id":"1.20.1-f)"); }, false},
        {"base document missing", [](Game& g) { g.drop("versions/1.20.1/1.20.1.json"); }, false},
        {"base document not JSON", [](Game& g) { g.put("versions/1.20.1/1.20.1.json", "<html>"); }, false},
        {"library jar deleted", [](Game& g) { g.drop("libraries/org/a/1/a-1.jar"); }, false},
        {"linux natives deleted", [](Game& g) { g.drop("libraries/org/n/1/n-1-natives-linux.jar"); }, false},
        {"loader library deleted", [](Game& g) { g.drop("libraries/net/f/47/f-47.jar"); }, false},
        {"library jar emptied", [](Game& g) { g.put("libraries/org/a/1/a-1.jar", ""); }, true},
        {"library jar is a folder",
         [](Game& g) {
             g.drop("libraries/org/a/1/a-1.jar");
             fs::create_directories(g.dir / "libraries/org/a/1/a-1.jar");
         },
         true},
        {"libraries folder a link to a copy",
         [](Game& g) {
             // Moving the folder up into root and linking it back shows that a symbolic link to a
             // folder is followed rather than refused.
             fs::rename(g.dir / "libraries", g.root / "libraries");
             fs::create_directory_symlink(g.root / "libraries", g.dir / "libraries");
         },
         true},
        {"mods folder a link to a copy",
         [](Game& g) {
             fs::rename(g.dir / "mods", g.root / "mods");
             fs::create_directory_symlink(g.root / "mods", g.dir / "mods");
         },
         true},
        {"mod deleted", [](Game& g) { g.drop("mods/two.jar"); }, false},
        {"extra mod added", [](Game& g) { g.put("mods/mine.jar", "x"); }, true},
        {"mod list null, mods gone",
         [](Game& g) {
             // A null list requires no mods, so even a missing mods folder is ready.
             g.mods = nullptr;
             g.drop("mods");
         },
         true},
        {"mod list an object",
         [](Game& g) {
             // Only an array is read as a mod list, so an object requires nothing and the absent
             // gone.jar is never looked for.
             g.mods = json::object({{"file", "gone.jar"}});
         },
         true},
        {"mod name escapes its folder",
         [](Game& g) {
             g.mods.push_back({{"file", "../versions/1.20.1/1.20.1.jar"}});
         },
         false},
        {"mod entry without a name", [](Game& g) { g.mods.push_back(json::object()); }, false},
        {"loader client jar deleted", [](Game& g) { g.drop("versions/1.20.1-forge-47.4.0/1.20.1-forge-47.4.0.jar"); },
         false},
        {"base client jar deleted", [](Game& g) { g.drop("versions/1.20.1/1.20.1.jar"); }, true},
        {"asset objects deleted", [](Game& g) { g.drop("assets"); }, true},
        {"library with absolute path",
         [](Game& g) {
             // The only library in the replaced base document has an absolute path, which is
             // refused whether or not that file exists.
             g.put("versions/1.20.1/1.20.1.json",
                   R"({"libraries":[{"name":"x:y:1","downloads":{"artifact":{"path":"/etc/hostname"}}}]})");
         },
         false},
    };
    for (const auto& c : cases) {
        // Each row gets its own Game, so no change carries over, and the destructor removes the
        // tree afterwards.
        Game g;
        c.change(g);
        // The snapshot is taken after the row's change, so only what installed does is compared.
        auto before = g.tree();
        auto got = install::installed(g.dir, "1.20.1", "47.4.0", g.mods);
        EXPECT_EQ(got.has_value(), c.ready) << c.what;
        EXPECT_EQ(g.tree(), before) << c.what << ": the check changed the disk";
        // A ready result must carry the loader document exactly as written, and the base document
        // with its full library count.
        if (got && c.ready) {
            EXPECT_EQ(got->second, json::parse(loader_doc)) << c.what;
            EXPECT_EQ(got->first["libraries"].size(), json::parse(base_doc)["libraries"].size()) << c.what;
        }
    }
}

TEST(Installed, VersionsThatEscapeAreNotReady) {
    Game g;
    // A version containing ".." or an empty base version is not ready, even though the directory
    // itself is complete.
    for (auto [base, loader] :
         {std::pair{"../game/versions/1.20.1", "47.4.0"}, {"1.20.1", "47/../../x"}, {"", "47.4.0"}})
        EXPECT_FALSE(install::installed(g.dir, base, loader, g.mods)) << base << " " << loader;
}

}  // namespace
