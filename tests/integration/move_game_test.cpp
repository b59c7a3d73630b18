// Moving the game root: checks, rename on one file system, copy across file systems (a tmpfs
// the test mounts), failures that must leave the old game and "location.txt" as they were.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "shell/game_folder/commands.hpp"
#include "shell/game_folder/game_root.hpp"
#include "platform/runtime/fifo_lock.hpp"
#include "support/test_app.hpp"
#include "support/tickets.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Creates the parent folders first, so one call can write a deeply nested file; the unnamed stream
// closes at the end of the statement, so the bytes are on disk before the next line runs.
void write_file(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A missing or unreadable file gives an empty string, because the failed stream's iterator already
// equals the end iterator.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Uses lstat, so a link reports its own inode rather than its target's; 0 means the path could not
// be read. Equal inodes before and after a move show a rename, not a copy.
ino_t inode(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Uses stat, which follows links; equal device numbers mean two paths share a file system.
dev_t device(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_dev : 0;
}

// Everything below `root`: relative path -> kind and content (files), target (links), mode.
// Followed: links read as what they point to (for a tree without loops).
std::map<std::string, std::string> tree(const fs::path& root, bool followed = false) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    const auto options = followed ? fs::directory_options::follow_directory_symlink : fs::directory_options::none;
    // Errors end the walk quietly instead of throwing, so a missing root gives an empty map. With
    // follow_directory_symlink a link to a folder is entered, and a loop of links would be walked
    // endlessly.
    for (auto it = fs::recursive_directory_iterator(root, options, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const auto rel = it->path().lexically_relative(root).string();
        struct stat st {};
        // Takes the mode from the target when following and from the entry itself otherwise.
        followed ? ::stat(it->path().c_str(), &st) : ::lstat(it->path().c_str(), &st);
        // Keeps the permission, setuid, setgid and sticky bits, written in decimal: 0640 becomes
        // "416", 0751 "489", 0555 "365".
        const auto mode = std::to_string(st.st_mode & 07777);
        // An unfollowed link is recorded by its stored text, so a moved relative link compares
        // equal; the later checks follow links, so when following, a link to a folder reads as
        // "dir".
        if (!followed && it->is_symlink()) out[rel] = "link " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) out[rel] = "dir " + mode;
        else if (it->is_regular_file()) {
            // Content is summed up by size and std::hash, so options.txt at 0640 reads "file 416 7
            // " plus its hash; anything else, such as a FIFO, becomes "special".
            const auto bytes = read_file(it->path());
            out[rel] = "file " + mode + " " + std::to_string(bytes.size()) + " " +
                       std::to_string(std::hash<std::string>{}(bytes));
        } else out[rel] = "special";
    }
    return out;
}

// A tmpfs mounted for one test; unmounted at the end.
struct Tmpfs {
    fs::path dir;
    // Empty when mounted; otherwise the reason given when the test is skipped.
    std::string refused;
    // The mount point must exist before mount; the size option caps the file system, which the
    // disk-full test relies on with "1m".
    Tmpfs(fs::path d, const std::string& size) : dir(std::move(d)) {
        fs::create_directories(dir);
        if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
            refused = std::string("cannot mount a tmpfs here (") + std::strerror(errno) + ")";
    }
    // Unmounts only what was mounted; MNT_DETACH lets the unmount go through while something still
    // uses the folder. Being local to the test body, this runs before TearDown removes the folder.
    ~Tmpfs() {
        if (refused.empty()) ::umount2(dir.c_str(), MNT_DETACH);
    }
};

// Skips rather than fails where mounting is not possible; GTEST_SKIP returns from the enclosing
// function, so the macro belongs directly in a test body.
#define NEED_TMPFS(t) \
    if (!(t).refused.empty()) GTEST_SKIP() << (t).refused

class MoveGame : public ::testing::Test {
protected:
    fs::path base;
    fs::path data;
    std::unique_ptr<TestApp> app;
    Launcher st;

    void SetUp() override {
        // The process id and test name keep each test's folder apart; remove_all below clears
        // leftovers from an earlier run with the same name.
        base = fs::temp_directory_path() / ("kam-move-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base);
        data = base / "data";
        fs::create_directories(data);
        app = std::make_unique<TestApp>(data);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(base, ec);
    }

    // Writes no trailing newline, so location() can be compared with root.string() directly.
    void relocate(const fs::path& root) { write_file(data / "location.txt", root.string()); }
    // Queues an answer for the folder picker; std::nullopt is the cancelled pick.
    void pick(std::optional<fs::path> p) { app->state->picks.push_back(std::move(p)); }
    // A small installed game: the player's files, a link, an empty folder, the Java runtime.
    void install(const fs::path& root) {
        // Several sizes and depths, an empty folder and a 0640 mode let tree() comparisons catch
        // lost files, folders or modes; jre17 sits beside game, not inside it.
        write_file(root / "game" / "mods" / "pack.jar", "jar bytes");
        write_file(root / "game" / "options.txt", "fov:90\n");
        write_file(root / "game" / "saves" / "world" / "level.dat", std::string(100000, 'w'));
        fs::create_directories(root / "game" / "resourcepacks");
        ::chmod((root / "game" / "options.txt").c_str(), 0640);
        write_file(root / "jre17" / "bin" / "java", "#!java");
    }
    // A failure carries a message; success holds std::nullopt for a cancelled pick or the new game
    // folder's path.
    Result<std::optional<std::string>> move() { return move_game(app->handle, st); }
    std::string location() { return fs::exists(data / "location.txt") ? read_file(data / "location.txt") : "<none>"; }
};

TEST_F(MoveGame, CancelAnswersNullAndChangesNothing) {
    install(data);
    st.game_running = true;  // even while a game runs
    pick(std::nullopt);
    // The snapshot covers all of base, so a created folder or a new location.txt would show as a
    // difference.
    const auto before = tree(base);
    auto r = move();
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_FALSE(r->has_value());
    EXPECT_EQ(tree(base), before);
}

TEST_F(MoveGame, RefusalsChangeNothing) {
    // Nesting the root under base/Karrowmere/disk gives distinct holder and surrounding folders to
    // pick.
    const auto root = base / "Karrowmere" / "disk" / "Karrowmere";
    install(root);
    relocate(root);
    fs::create_directories(base / "elsewhere");
    // These picks reach the root only once links are resolved.
    fs::create_directory_symlink(root / "game", base / "elsewhere" / "into-root");
    fs::create_directory_symlink(root.parent_path(), base / "elsewhere" / "to-holder");
    // Picking base/full meets a Karrowmere that already holds a file.
    write_file(base / "full" / "Karrowmere" / "x", "");

    struct Case {
        const char* name;
        std::optional<fs::path> pick;
        bool running;
        std::string error;
    };
    const std::string outside = "pick a folder outside the current game folder";
    const Case cases[] = {
        {"relative pick", fs::path("some/folder"), false, "URL is not a valid path"},
        {"game running", base / "new", true, "close the game first"},
        {"path not UTF-8", base / "bad\xff", false, "the folder's path is not valid UTF-8"},
        {"the root itself", root, false, outside},
        {"inside the root", root / "game", false, outside},
        {"holder of the root", root.parent_path(), false, outside},
        {"holder with trailing slash", fs::path(root.parent_path().string() + "/"), false, outside},
        {"around the root", base, false, outside},
        {"dotted path into the root", base / "elsewhere" / ".." / "Karrowmere" / "disk" / "Karrowmere", false, outside},
        {"link into the root", base / "elsewhere" / "into-root", false, outside},
        {"link to the holder", base / "elsewhere" / "to-holder", false, outside},
        {"non-empty Karrowmere", base / "full", false, (base / "full" / "Karrowmere").string() + " isn't empty"},
    };
    // One snapshot serves every case, so each comparison also shows that no earlier case left
    // anything behind.
    const auto before = tree(base);
    for (auto& c : cases) {
        st.game_running = c.running;
        pick(c.pick);
        auto r = move();
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message, c.error) << c.name;
        EXPECT_EQ(tree(base), before) << c.name;
    }
}

TEST_F(MoveGame, SameFileSystemRenamesKeepingInodes) {
    // Old and new roots on one tmpfs share a device whatever the temp folder is on, so the move
    // takes the rename path.
    Tmpfs disk(base / "disk", "64m");
    NEED_TMPFS(disk);
    const auto old_root = disk.dir / "old";
    install(old_root);
    relocate(old_root);
    fs::create_directories(disk.dir / "new" / "Karrowmere");  // an empty one is fine
    // Equal inodes afterwards show pack.jar and java were renamed along, jre17 included.
    const auto jar = inode(old_root / "game" / "mods" / "pack.jar");
    const auto java = inode(old_root / "jre17" / "bin" / "java");
    const auto game_before = tree(old_root / "game");

    pick(disk.dir / "new");
    auto r = move();
    ASSERT_TRUE(r) << r.error().message;
    const auto target = disk.dir / "new" / "Karrowmere";
    EXPECT_EQ(r->value(), (target / "game").string());
    EXPECT_EQ(inode(target / "game" / "mods" / "pack.jar"), jar);
    EXPECT_EQ(inode(target / "jre17" / "bin" / "java"), java);
    EXPECT_EQ(tree(target / "game"), game_before);
    EXPECT_EQ(location(), target.string());
    EXPECT_FALSE(fs::exists(old_root)) << "a relocated root that held only game and jre17 goes";
    EXPECT_EQ(*game_root(app->handle), target);
}

TEST_F(MoveGame, AcrossFileSystemsCopiesWhatLinksPointTo) {
    Tmpfs disk(base / "disk", "64m");
    NEED_TMPFS(disk);
    install(data);  // the default root, on the test's own file system
    // With data and the tmpfs on one device the copy path would not run.
    if (device(data) == device(disk.dir)) GTEST_SKIP() << "the temp folder is on the same file system";
    // Links within the game folder: relative, absolute into the old root (it dangles once the
    // old folder is gone if copied as a link), to a folder; and a read-only folder.
    fs::create_symlink("../options.txt", data / "game" / "mods" / "options-link");
    // Copied as a link, this would dangle once the old game is removed; the checks below expect a
    // plain file holding "fov:90\n".
    fs::create_symlink(data / "game" / "options.txt", data / "game" / "absolute-options");
    fs::create_directory_symlink("saves/world", data / "game" / "world-link");
    write_file(data / "game" / "locked" / "f", "x");
    ::chmod((data / "game" / "locked").c_str(), 0555);
    ::chmod((data / "game" / "mods" / "pack.jar").c_str(), 0751);
    // Followed, so each link reads as what it points to; equality with the unfollowed tree of the
    // copy shows every link arrived as a real file or folder with the same modes, the read-only
    // folder and 0751 jar included.
    const auto game_before = tree(data / "game", true);

    pick(disk.dir);
    auto r = move();
    ASSERT_TRUE(r) << r.error().message;
    const auto target = disk.dir / "Karrowmere";
    EXPECT_EQ(tree(target / "game"), game_before);
    EXPECT_EQ(read_file(target / "game" / "absolute-options"), "fov:90\n");
    EXPECT_FALSE(fs::is_symlink(target / "game" / "absolute-options"));
    EXPECT_FALSE(fs::exists(data / "game"));
    EXPECT_FALSE(fs::exists(data / "jre17")) << "the Java runtime is dropped, not copied";
    EXPECT_FALSE(fs::exists(target / "jre17"));
    EXPECT_TRUE(fs::exists(data)) << "the default root stays";
    EXPECT_EQ(location(), target.string());
}

// Links whose copy would not survive the move fail it before anything is removed.
TEST_F(MoveGame, AcrossFileSystemsRefusesLinksOutOfTheGameOrInLoops) {
    Tmpfs disk(base / "disk", "64m");
    NEED_TMPFS(disk);
    install(data);
    if (device(data) == device(disk.dir)) GTEST_SKIP() << "the temp folder is on the same file system";
    write_file(base / "outside.txt", "elsewhere");
    const auto game = data / "game";
    // Each row adds one link and removes it after its checks, so every row runs against the same
    // install.
    struct Row {
        const char* name;
        fs::path link, to;  // the link and its target text
        std::string error;
    };
    // ".." from saves resolves to the game folder holding the link; "../jre17" is reported by its
    // resolved path, not its text; the dangling row expects only the system's error text.
    const Row rows[] = {
        {"loop back to its folder", game / "saves" / "loop", "..",
         "a link loops back into its own folder, not moved: " + (game / "saves" / "loop").string()},
        {"loop to the game folder itself", game / "mods" / "all", game,
         "a link loops back into its own folder, not moved: " + (game / "mods" / "all").string()},
        {"a link to itself", game / "self", "self", "a loop of links, not moved: " + (game / "self").string()},
        {"a file outside", game / "mods" / "out", base / "outside.txt",
         "a link leads outside the game folder, not moved: " + (game / "mods" / "out").string() + " -> " +
             (base / "outside.txt").string()},
        {"the Java runtime beside the game", game / "java", data / "jre17" / "bin" / "java",
         "a link leads outside the game folder, not moved: " + (game / "java").string() + " -> " +
             (data / "jre17" / "bin" / "java").string()},
        {"relative, out of the folder", game / "up", "../jre17",
         "a link leads outside the game folder, not moved: " + (game / "up").string() + " -> " +
             (data / "jre17").string()},
        {"dangling", game / "dangling", "/nonexistent/elsewhere", "No such file or directory"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The target text is stored as given; a relative text resolves from the link's own folder.
        fs::create_symlink(row.to, row.link);
        const auto game_before = tree(game);
        pick(disk.dir);
        auto r = move();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, row.error);
        EXPECT_EQ(tree(game), game_before);
        // The refusal comes before anything is removed or recorded: jre17 stays, no game appears
        // on the tmpfs, and location.txt, never written for the default root, is still absent.
        EXPECT_TRUE(fs::exists(data / "jre17" / "bin" / "java"));
        EXPECT_FALSE(fs::exists(disk.dir / "Karrowmere" / "game"));
        EXPECT_EQ(location(), "<none>");
        fs::remove(row.link);
    }
}

// Opening a FIFO for reading blocks until a writer opens it, so a copy that opens it could wait
// forever.
TEST_F(MoveGame, FifoIsRefusedInBoundedTime) {
    Tmpfs disk(base / "disk", "64m");
    NEED_TMPFS(disk);
    install(data);
    if (device(data) == device(disk.dir)) GTEST_SKIP() << "the temp folder is on the same file system";
    ASSERT_EQ(::mkfifo((data / "game" / "zz-pipe").c_str(), 0600), 0);
    const auto game_before = tree(data / "game");

    pick(disk.dir);
    // Runs the move on another thread so a hang becomes a timed-out assertion instead of a stuck
    // test.
    auto done = std::async(std::launch::async, [&] { return move(); });
    ASSERT_EQ(done.wait_for(60s), std::future_status::ready) << "the copy hangs on the FIFO";
    auto r = done.get();
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("zz-pipe"), std::string::npos) << r.error().message;
    EXPECT_EQ(tree(data / "game"), game_before);
    EXPECT_TRUE(fs::exists(data / "jre17" / "bin" / "java"));
    // The Karrowmere folder made for the target remains after the failure, but no game reaches it.
    EXPECT_TRUE(fs::is_directory(disk.dir / "Karrowmere"));
    EXPECT_FALSE(fs::exists(disk.dir / "Karrowmere" / "game"));
    EXPECT_EQ(location(), "<none>");
}

TEST_F(MoveGame, DiskFullLeavesTheOldGameAndLocation) {
    // 1m against big.dat's 3 << 20 = 3145728 bytes, three times the capacity, so the copy must run
    // out of space; the new tmpfs has its own device, so no device check is needed.
    Tmpfs small(base / "small", "1m");
    NEED_TMPFS(small);
    const auto old_root = base / "old";
    install(old_root);
    write_file(old_root / "game" / "saves" / "big.dat", std::string(3 << 20, 'b'));
    relocate(old_root);
    const auto game_before = tree(old_root / "game");

    pick(small.dir);
    auto r = move();
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("No space left on device"), std::string::npos) << r.error().message;
    EXPECT_EQ(tree(old_root / "game"), game_before);
    EXPECT_TRUE(fs::exists(old_root / "jre17" / "bin" / "java"));
    // location.txt still names the old root.
    EXPECT_EQ(location(), old_root.string());
    EXPECT_TRUE(fs::is_directory(small.dir / "Karrowmere")) << "the created target stays";
    EXPECT_FALSE(fs::exists(small.dir / "Karrowmere" / "game"));
}

TEST_F(MoveGame, NothingInstalledStillRecordsTheTarget) {
    pick(base / "new");
    auto r = move();
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->value(), (base / "new" / "Karrowmere" / "game").string());
    EXPECT_TRUE(fs::is_directory(base / "new" / "Karrowmere"));
    EXPECT_EQ(location(), (base / "new" / "Karrowmere").string());
}

TEST_F(MoveGame, UnwritableLocationPutsTheGameBack) {
    install(data);
    // A folder at the path of location.txt makes writing it fail; the checks show the game ends
    // where it began and not in the target.
    fs::create_directories(data / "location.txt" / "blocker");  // a folder where the file goes
    const auto game_before = tree(data / "game");
    pick(base / "new");
    auto r = move();
    ASSERT_FALSE(r);
    EXPECT_EQ(tree(data / "game"), game_before);
    EXPECT_TRUE(fs::exists(data / "jre17" / "bin" / "java"));
    EXPECT_FALSE(fs::exists(base / "new" / "Karrowmere" / "game"));
}

TEST_F(MoveGame, QueuedPreparationRunsAfterTheMoveOnTheNewRoot) {
    install(data);
    pick(base / "new");
    // Held in an optional so reset() can release it at a chosen moment.
    std::optional<FifoGuard> held(std::in_place, st.op_lock);  // a preparation under way
    auto moving = std::async(std::launch::async, [&] { return move(); });
    // Two tickets are the holder and the move, so the move is queued before the preparation below
    // starts.
    ASSERT_TRUE(wait_for_tickets(st.op_lock, 2)) << "nobody queued for op_lock";
    // A launch that begins now queues behind the move, like prepare does.
    auto preparing = std::async(std::launch::async, [&] {
        FifoGuard g(st.op_lock);
        return game_root(app->handle);
    });
    // Three tickets means the preparation queued behind the move; the expectation below holds only
    // if the move finishes first.
    ASSERT_TRUE(wait_for_tickets(st.op_lock, 3)) << "nobody queued for op_lock";
    held.reset();
    auto moved = moving.get();
    ASSERT_TRUE(moved) << moved.error().message;
    auto root = preparing.get();
    ASSERT_TRUE(root);
    EXPECT_EQ(*root, base / "new" / "Karrowmere");
}

TEST_F(MoveGame, GameStartedWhileWaitingForTheLockIsSeen) {
    install(data);
    pick(base / "new");
    std::optional<FifoGuard> held(std::in_place, st.op_lock);
    auto moving = std::async(std::launch::async, [&] { return move(); });
    ASSERT_TRUE(wait_for_tickets(st.op_lock, 2)) << "nobody queued for op_lock";
    // Set only after the move is queued, so the move sees it only by checking again once it holds
    // op_lock.
    st.game_running = true;  // a launch claimed the game meanwhile
    held.reset();
    auto r = moving.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "close the game first");
    EXPECT_TRUE(fs::exists(data / "game" / "mods" / "pack.jar"));
    // base/new was never created, so the refusal comes before any target folder is made.
    EXPECT_FALSE(fs::exists(base / "new"));
}

}  // namespace
