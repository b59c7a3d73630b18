// The game root, `game_dir` and `pack_counts` on a real temporary data folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "shell/game_folder/commands.hpp"
#include "shell/game_folder/game_root.hpp"
#include "support/test_app.hpp"

namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary folder. `data` only names the place of the data folder inside
// it; nothing exists there until a test creates it.
struct Folders : ::testing::Test {
    fs::path tmp;
    fs::path data;  // XDG_DATA_HOME/com.karrowmere.launcher
    void SetUp() override {
        // mkdtemp fills in the trailing XXXXXX in place, so the string's own buffer is passed and
        // then read back as the path.
        std::string t = (fs::temp_directory_path() / "kam-folders-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(t.data()));
        tmp = t;
        data = tmp / "xdg" / "com.karrowmere.launcher";
    }
    void TearDown() override {
        std::error_code ec;
        // Owner permissions come back first so remove_all can enter a folder a test made
        // read-only. Errors go to ec and are ignored.
        fs::permissions(tmp, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(tmp, ec);
    }
    // Binary mode writes the bytes exactly, so CR LF and non-UTF-8 bytes reach game_root
    // unchanged.
    void location(const std::string& bytes) {
        fs::create_directories(data);
        std::ofstream(data / "location.txt", std::ios::binary) << bytes;
    }
    static void touch(const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream{p};
    }
};

// Each case removes location.txt, then writes it when the case gives one. An absolute path counts
// even if it does not exist, once ASCII and Unicode spaces and line breaks around it are trimmed.
// Relative, blank, empty or non-UTF-8 text, or no file at all, gives the data folder.
TEST_F(Folders, GameRootFromLocationFile) {
    std::string other = (tmp / "elsewhere").string();
    struct Case {
        std::optional<std::string> file;  // nothing: no location.txt
        fs::path want;
    } cases[] = {
        {std::nullopt, data},
        {other + "\n", other},
        {"  " + other + " \r\n", other},
        {"\u3000\u00a0" + other + "\u2029", other},
        {"/does/not/exist", "/does/not/exist"},
        {"relative/path", data},
        {" \n\t ", data},
        {"", data},
        {"/games/\xff\xfe", data},  // not UTF-8
    };
    TestApp app(data);
    for (auto& c : cases) {
        std::error_code ec;
        // Clears the previous case's file so a case without one really has none.
        fs::remove(data / "location.txt", ec);
        if (c.file) location(*c.file);
        auto root = game_root(app.handle);
        ASSERT_TRUE(root) << root.error().message;
        EXPECT_EQ(*root, c.want) << (c.file ? *c.file : "(none)");
    }
}

// Two calls on the same app see two different files, so no earlier answer is kept between calls.
TEST_F(Folders, GameRootIsReadAfreshEveryCall) {
    TestApp app(data);
    location((tmp / "one").string());
    EXPECT_EQ(*game_root(app.handle), tmp / "one");
    location((tmp / "two").string());
    EXPECT_EQ(*game_root(app.handle), tmp / "two");
}

TEST_F(Folders, UnreadableLocationFileMeansDefault) {
    TestApp app(data);
    // A folder cannot be read as the location file, yet game_root still succeeds and falls back to
    // the data folder.
    fs::create_directories(data / "location.txt");  // a folder in its place
    EXPECT_EQ(*game_root(app.handle), data);
}

TEST_F(Folders, NoDataDirectoryFails) {
    TestApp app(data);
    // A failing data_dir makes all three calls fail, and each passes its text on unchanged.
    app.handle.data_dir = []() -> Result<fs::path> { return fail("unknown path"); };
    EXPECT_EQ(game_root(app.handle).error().message, "unknown path");
    EXPECT_EQ(game_dir(app.handle).error().message, "unknown path");
    EXPECT_EQ(pack_counts(app.handle).error().message, "unknown path");
}

TEST_F(Folders, GameDirCreatesThePackFoldersEvenWithoutADataFolder) {
    TestApp app(data);
    ASSERT_FALSE(fs::exists(data));
    auto dir = game_dir(app.handle);
    ASSERT_TRUE(dir) << dir.error().message;
    EXPECT_EQ(*dir, (data / "game").string());
    for (auto* f : {"mods", "shaderpacks", "resourcepacks"}) EXPECT_TRUE(fs::is_directory(data / "game" / f)) << f;
    ASSERT_TRUE(game_dir(app.handle));  // existing folders are fine

    location((tmp / "moved").string());
    EXPECT_EQ(*game_dir(app.handle), (tmp / "moved" / "game").string());
    EXPECT_TRUE(fs::is_directory(tmp / "moved" / "game" / "resourcepacks"));
}

// The file named mods makes folder creation fail with the system's EEXIST text before shaderpacks
// is made. pack_counts still succeeds: the mods entry that is not a folder counts 0, and index 2
// is resourcepacks with its one zip.
TEST_F(Folders, AFileNamedModsStopsGameDirAndCountsZero) {
    TestApp app(data);
    touch(data / "game" / "mods");
    touch(data / "game" / "resourcepacks" / "pack.zip");
    auto dir = game_dir(app.handle);
    ASSERT_FALSE(dir);
    EXPECT_EQ(dir.error().message, "File exists");
    EXPECT_FALSE(fs::exists(data / "game" / "shaderpacks"));
    auto counts = pack_counts(app.handle);
    ASSERT_TRUE(counts);
    EXPECT_EQ(*counts, (std::array<std::uint64_t, 3>{0, 0, 1}));
}

TEST_F(Folders, GameDirReportsTheSystemErrorOfAReadOnlyRoot) {
    // The superuser ignores permission bits, so the EACCES text could not appear.
    if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    TestApp app(data);
    fs::create_directories(tmp / "ro");
    fs::permissions(tmp / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    location((tmp / "ro" / "root").string());
    EXPECT_EQ(game_dir(app.handle).error().message, "Permission denied");
}

// The folders x.jar and Pack stand among the files, so a count follows names alone. A missing
// resourcepacks folder counts 0, and counting creates nothing.
TEST_F(Folders, PackCountsJudgeNamesOnly) {
    TestApp app(data);
    auto game = data / "game";
    for (auto* f : {"a.jar", ".jar", "a.JAR", "a.jar.disabled", "a.zip", "bad\xff.jar"}) touch(game / "mods" / f);
    fs::create_directories(game / "mods" / "x.jar");
    for (auto* f : {"Pack.zip", "notes.TXT", "readme.txt", ".hidden.zip"}) touch(game / "shaderpacks" / f);
    fs::create_directories(game / "shaderpacks" / "Pack");
    auto counts = pack_counts(app.handle);
    ASSERT_TRUE(counts);
    EXPECT_EQ(*counts, (std::array<std::uint64_t, 3>{4, 3, 0}));  // no resourcepacks folder
    EXPECT_FALSE(fs::exists(game / "resourcepacks"));             // nothing is created

    for (auto* f : {"a.zip", "b", ".c", "..d"}) touch(game / "resourcepacks" / f);
    // Of the four names in resourcepacks, two count.
    EXPECT_EQ((*pack_counts(app.handle))[2], 2u);
}

}  // namespace
