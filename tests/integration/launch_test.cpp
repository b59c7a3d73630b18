// The launch sequence with a real game: a small Java program compiled here and run by this
// machine's Java 17 in a prepared game directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>

#include "install/game/launch.hpp"
#include "platform/runtime/notify.hpp"
#include "support/test_app.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Compiles a small Java game once per suite, then launches it through game::play_with with a Ready
// built by ready(). Results are read back from TestApp's recorded events ("game-started",
// "game-exit"), from the launcher state's game_running slot and from the game's log file. The
// game's first argument selects a behaviour of the compiled program. The tests judge that
// behaviour only through exit codes and log contents. Gate holds the prepare callback open so a
// test can stop a launch or start a second one while the first is still preparing. Each test gets
// a fresh game directory and TestApp.
fs::path g_jar;  // the compiled game

// std::system answers the shell's status, so 0 means both javac and jar succeeded, because they
// are joined by &&.
int sh(const std::string& cmd) {
    return std::system(cmd.c_str());
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Polls every 20 ms until ok() holds or the limit passes, then asks once more. A condition that
// turns true right at the deadline still counts.
template <class F>
bool eventually(F ok, std::chrono::seconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (ok()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return ok();
}

// A one-way barrier. pass() counts an entry, wakes wait_entered(), then blocks until release().
// Once opened it stays open for every later passer.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int entered = 0;
    void pass() {
        std::unique_lock l(m);
        ++entered;
        cv.notify_all();
        cv.wait(l, [&] { return open; });
    }
    void wait_entered() {
        std::unique_lock l(m);
        cv.wait(l, [&] { return entered > 0; });
    }
    void release() {
        std::lock_guard l(m);
        open = true;
        cv.notify_all();
    }
};

class Launch : public ::testing::Test {
protected:
    // KAM_GAME_SOURCE is a compile definition naming the game's source. The jar holds only
    // Game.class.
    static void SetUpTestSuite() {
        const fs::path dir = support::make_temp_dir("kam-game-build");
        const std::string src = std::string(KAM_GAME_SOURCE);
        ASSERT_EQ(sh("javac -d '" + dir.string() + "' '" + src + "' && jar cf '" + (dir / "game.jar").string() +
                     "' -C '" + dir.string() + "' Game.class"),
                  0);
        g_jar = dir / "game.jar";
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(g_jar.parent_path(), ec);
    }

    void SetUp() override {
        root = support::make_temp_dir("kam-launch");
        game = root / "game";
        // versions/test/test.jar matches the loader document's id "test".
        fs::create_directories(game / "versions" / "test");
        fs::copy_file(g_jar, game / "versions" / "test" / "test.jar");
        // Tasks of a launch may outlive a test by a moment: the state lives as long as the process.
        st = new Launcher;
        // A signed-in session, so launches get past the sign-in check. One refusal case clears it.
        st->session.value = Session{"site", "game-token", "uuid", "Player"};
        app = std::make_unique<TestApp>(root / "data");
    }
    void TearDown() override {
        // Let the exit waiter of the last launch finish before the tree goes.
        eventually([&] { return !st->game_running.load(); });
        fs::remove_all(root);
    }

    // java_path starts as "java", looked up on PATH, and some cases change it. ${classpath} is
    // left for the launch code to fill.
    Ready ready(std::vector<std::string> game_args) {
        Ready r;
        r.game_path = game;
        r.java_path = java;
        r.base_doc = json::object();
        r.loader_doc = {{"id", "test"},
                        {"mainClass", "Game"},
                        {"arguments", {{"jvm", {"-cp", "${classpath}"}}, {"game", game_args}}}};
        return r;
    }

    // prepared counts how many times preparation ran. gate pauses preparation until the test
    // releases it.
    Result<void> play(std::vector<std::string> game_args, game::PlayArgs args = {}, Gate* gate = nullptr,
                      int* prepared = nullptr) {
        auto r = ready(std::move(game_args));
        return game::play_with(app->handle, *st, args, "00c0ffee00c0ffee", [=]() -> Result<Ready> {
            if (prepared) ++*prepared;
            if (gate) gate->pass();
            return r;
        });
    }

    std::vector<json> exits() { return app->events_named("game-exit"); }
    // Waits for the n-th "game-exit" and answers its payload.
    json exit_code(std::size_t n = 1) {
        EXPECT_TRUE(eventually([&] { return exits().size() >= n; })) << "no game-exit";
        auto e = exits();
        // Answers "missing" when too few exits came, so the comparison fails with a readable value
        // instead of indexing past the end.
        return e.size() >= n ? e[n - 1] : json("missing");
    }
    fs::path log_path() { return game / "logs" / "launcher-game.log"; }

    fs::path root, game;
    std::string java = "java";
    Launcher* st = nullptr;
    std::unique_ptr<TestApp> app;
};

}  // namespace

TEST_F(Launch, ExitCodesReachGameExitInOrder) {
    for (int code : {0, 3}) {
        SCOPED_TRACE(code);
        // A fresh TestApp per round, so events() holds only this launch's two events.
        app = std::make_unique<TestApp>(root / "data");
        ASSERT_TRUE(play({"exit", std::to_string(code)}));
        EXPECT_EQ(exit_code(), json(code));
        // "game-started" first, then "game-exit" with the slot already free.
        auto ev = app->events();
        ASSERT_EQ(ev.size(), 2u);
        EXPECT_EQ(ev[0], std::make_pair(std::string("game-started"), json(nullptr)));
        EXPECT_EQ(ev[1].first, "game-exit");
        // The slot is already free by the time game-exit is seen.
        EXPECT_FALSE(st->game_running.load());
    }
}

// A game that did not end by itself has no exit code: killed from outside, or stopped.
TEST_F(Launch, AKilledGameEndsWithoutAnExitCode) {
    ASSERT_TRUE(play({"killed"}));
    EXPECT_EQ(exit_code(), json(nullptr));
    EXPECT_FALSE(st->game_running.load());
    ASSERT_TRUE(play({"sleep"}));
    // A stop while the game sleeps gives the second exit, also without a code.
    stop_game(*st);
    EXPECT_EQ(exit_code(2), json(nullptr));
}

TEST_F(Launch, LogHoldsBothStreamsAndStartsEmptyEachLaunch) {
    ASSERT_TRUE(play({"exit", "1"}));
    exit_code();
    // Waits for the game's tail line, so the whole first run is in the file before it is read.
    ASSERT_TRUE(eventually([&] { return slurp(log_path()).find("tail-1") != std::string::npos; }));
    const auto first = slurp(log_path());
    EXPECT_NE(first.find("out-1\n"), std::string::npos);
    EXPECT_NE(first.find("err-1\n"), std::string::npos);

    ASSERT_TRUE(play({"exit", "2"}));
    exit_code(2);
    ASSERT_TRUE(eventually([&] { return slurp(log_path()).find("tail-2") != std::string::npos; }));
    const auto second = slurp(log_path());
    // No trace of the first run means each launch truncates the log rather than appending.
    EXPECT_EQ(second.find("-1"), std::string::npos) << second;
    EXPECT_NE(second.find("err-2\n"), std::string::npos);
    // Nothing of the command line (the token) reaches the log.
    EXPECT_EQ(second.find("game-token"), std::string::npos);
}

// A link planted where the log goes is replaced by a new log; the file it named is untouched.
TEST_F(Launch, PlantedLogLinksAreReplacedNotFollowed) {
    for (bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        app = std::make_unique<TestApp>(root / "data");
        const fs::path outside = root / (hard ? "outside-hard" : "outside-symbolic");
        std::ofstream(outside) << "keep me";
        fs::create_directories(log_path().parent_path());
        fs::remove(log_path());
        // A hard link shares the outside file's data, so writing through it would change "keep
        // me".
        if (hard) fs::create_hard_link(outside, log_path());
        else fs::create_symlink(outside, log_path());
        ASSERT_TRUE(play({"exit", "1"}));
        exit_code();
        ASSERT_TRUE(eventually([&] { return slurp(log_path()).find("tail-1") != std::string::npos; }));
        EXPECT_FALSE(fs::is_symlink(log_path()));
        EXPECT_EQ(slurp(outside), "keep me");
    }
}

TEST_F(Launch, DisconnectLineStopsOnlyQuickPlayGames) {
    struct Case {
        std::optional<std::string> host;
        json expected;
    } cases[] = {{"127.0.0.1", nullptr}, {std::nullopt, 7}};
    std::size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host.value_or("no host"));
        game::PlayArgs args;
        args.host = c.host;
        ASSERT_TRUE(play({"disconnect"}, args));
        EXPECT_EQ(exit_code(++n), c.expected);
    }
    // The game writes the line with a CRLF ending, and the log keeps it as written.
    EXPECT_NE(slurp(log_path()).find("Disconnecting voicechat\r\n"), std::string::npos);
}

TEST_F(Launch, StopsDuringPreparationKillTheGameOnceItStarts) {
    Gate gate;
    std::promise<Result<void>> answered;
    std::thread t([&] { answered.set_value(play({"sleep"}, {}, &gate)); });
    gate.wait_entered();
    stop_game(*st);
    // Two stops during preparation. The game still starts once and is then killed, so its exit has
    // no code.
    stop_game(*st);
    gate.release();
    t.join();
    ASSERT_TRUE(answered.get_future().get());
    EXPECT_EQ(exit_code(), json(nullptr));
    EXPECT_EQ(app->events_named("game-started").size(), 1u);

    // Only one wake-up was kept: the next game runs to its end.
    ASSERT_TRUE(play({"exit", "5"}));
    EXPECT_EQ(exit_code(2), json(5));
    EXPECT_EQ(exits().size(), 2u);
}

TEST_F(Launch, StopFromAnEarlierLaunchNeverEndsTheNext) {
    // A stop with no launch running is dropped, so this game exits with its own code 0.
    stop_game(*st);  // nothing runs: nothing is kept
    ASSERT_TRUE(play({"exit", "0"}));
    EXPECT_EQ(exit_code(), json(0));
    // A stop that came in after the exit waiter stopped waiting, before the slot was freed.
    notify_one(st->stop_signal);
    ASSERT_TRUE(play({"exit", "4"}));
    EXPECT_EQ(exit_code(2), json(4));
}

TEST_F(Launch, ConcurrentPlayStartsOneGame) {
    Gate gate;
    int prepared = 0;
    std::promise<Result<void>> first;
    std::thread t([&] { first.set_value(play({"exit", "0"}, {}, &gate, &prepared)); });
    gate.wait_entered();
    // Sent while the first is held in preparation. It succeeds without preparing, as prepared
    // ending at 1 shows.
    auto second = play({"exit", "9"}, {}, nullptr, &prepared);
    EXPECT_TRUE(second);  // answered null at once, nothing started
    gate.release();
    t.join();
    ASSERT_TRUE(first.get_future().get());
    EXPECT_EQ(exit_code(), json(0));
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(app->events_named("game-started").size(), 1u);
    // A bad code is refused even while the slot is held.
    st->game_running = true;
    game::PlayArgs bad;
    bad.join = "short";
    auto r = play({"exit", "0"}, bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "bad game code");
    EXPECT_TRUE(st->game_running.load());
    st->game_running = false;
}

TEST_F(Launch, RefusalsFreeTheSlot) {
    struct Case {
        const char* name;
        std::function<void(game::PlayArgs&)> setup;
        std::string error;
    } cases[] = {
        {"bad join code", [](auto& a) { a.join = "ABCD-123"; }, "bad game code"},
        {"host with a NUL", [](auto& a) { a.host = std::string("play\0.example", 13); }, "bad server address"},
        {"game cannot start", [&](auto&) { java = "/nonexistent/java"; }, "No such file or directory"},
        {"log cannot be created",
         [&](auto&) {
             java = "java";
             fs::remove(log_path());
             fs::create_directories(log_path());
         },
         "Is a directory"},
        {"nobody signed in", [&](auto&) { st->session.value.reset(); }, "not logged in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        game::PlayArgs args;
        c.setup(args);
        auto r = play({"exit", "0"}, args);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, c.error);
        EXPECT_EQ(r.error().message.find("game-token"), std::string::npos);
        EXPECT_FALSE(st->game_running.load());
    }
    // No refusal sends any event.
    EXPECT_TRUE(app->events().empty());
}

// Failures of the steps before the game starts: the step's message, the slot free again,
// nothing started.
TEST_F(Launch, FailedStepsBeforeTheStartFreeTheSlot) {
    struct Case {
        const char* name;
        std::function<Result<Ready>()> prepare;
        bool ranked;
        std::string error;
    } cases[] = {
        {"preparation fails", [] { return Result<Ready>(fail("no space left")); }, false, "no space left"},
        {"preparation throws", []() -> Result<Ready> { throw std::runtime_error("unexpected document"); }, false,
         "internal error: unexpected document"},
        {"ranked mode fails",
         [&] {
             return Result<Ready>(ready({"exit", "0"}));
         },
         true, "Not a directory"},
    };
    // A plain file where the mods folder belongs, so only the ranked case, which works in mods,
    // fails with "Not a directory".
    std::ofstream(game / "mods") << "a file where the mods folder belongs";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        game::PlayArgs args;
        args.ranked = c.ranked;
        auto r = game::play_with(app->handle, *st, args, "00c0ffee00c0ffee", c.prepare);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, c.error);
        EXPECT_FALSE(st->game_running.load());
    }
    EXPECT_TRUE(app->events().empty());
}

// The quick-play address: "host:port", 25565 without a port, none without a host. Any server
// name goes into that one argument as it is, placeholders, non-ASCII letters and control
// characters included (only a NUL, which would cut the argument, is refused).
TEST_F(Launch, QuickPlayAddressIsOneArgumentAsGiven) {
    struct Row {
        const char* name;
        std::optional<std::string> host;
        std::optional<std::uint16_t> port;
        std::optional<std::string> address;  // none: no quick play at all
    } rows[] = {
        {"host and port", "play.example.org", 25570, "play.example.org:25570"},
        {"host without port", "play.example.org", std::nullopt, "play.example.org:25565"},
        {"port without host", std::nullopt, 25570, std::nullopt},
        {"neither", std::nullopt, std::nullopt, std::nullopt},
        {"non-ASCII name", "bücher.example", std::nullopt, "bücher.example:25565"},
        {"bracketed IPv6", "[::1]", 1, "[::1]:1"},
        {"a blank", "my server", std::nullopt, "my server:25565"},
        {"placeholder text, never expanded", "-Dx=${auth_access_token}", 25565, "-Dx=${auth_access_token}:25565"},
        {"a line break", "play.example\r\n[00:00] fake", std::nullopt, "play.example\r\n[00:00] fake:25565"},
        {"a tab", "play\t.example", 1, "play\t.example:1"},
        {"DEL", "play.example\x7f", std::nullopt, "play.example\x7f:25565"},
    };
    std::size_t n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        game::PlayArgs args;
        args.host = row.host;
        args.port = row.port;
        auto r = ready({"cmdline"});
        // A quick-play rule and placeholder like a real loader document. The argument appears only
        // when the host makes the feature true.
        r.loader_doc["arguments"]["game"].push_back(
            {{"rules", {{{"action", "allow"}, {"features", {{"is_quick_play_multiplayer", true}}}}}},
             {"value", {"--quickPlayMultiplayer", "${quickPlayMultiplayer}"}}});
        ASSERT_TRUE(game::play_with(app->handle, *st, args, "00c0ffee00c0ffee", [=] { return r; }));
        EXPECT_EQ(exit_code(++n), json(0));
        ASSERT_TRUE(eventually([&] { return slurp(log_path()).find("cmdline-done") != std::string::npos; }));
        const auto log = slurp(log_path());
        std::vector<std::string> argv;
        // Takes every NUL-terminated piece of the log as one argument. Text after the last NUL is
        // not taken.
        for (std::size_t at = 0, end; (end = log.find('\0', at)) != std::string::npos; at = end + 1)
            argv.push_back(log.substr(at, end - at));
        const auto flag = std::ranges::find(argv, "--quickPlayMultiplayer");
        if (!row.address) {
            EXPECT_EQ(flag, argv.end());
            continue;
        }
        ASSERT_NE(flag, argv.end());
        ASSERT_NE(flag + 1, argv.end());
        // For example, host "play.example.org" with no port must arrive as the single argument
        // "play.example.org:25565".
        EXPECT_EQ(flag[1], *row.address);
        EXPECT_EQ(log.find("game-token"), std::string::npos) << "the token is never put into the host";
    }
}

// "game-started" cannot be sent (the page is gone): the launch fails with that error's text,
// and the game it started is killed and reaped, ranked mode undone, the slot freed.
TEST_F(Launch, GameStartedThatCannotBeSentEndsTheLaunch) {
    fs::create_directories(game / "mods");
    std::ofstream(game / "mods" / ".kam-managed.json") << R"(["pack.jar"])";
    std::ofstream(game / "mods" / "mine.jar") << "M";
    auto recorded = app->handle.emit;
    // Wraps the recording emit so that only "game-started" throws, and every other event is still
    // recorded.
    app->handle.emit = [recorded](const std::string& name, const json& payload) {
        if (name == "game-started") throw std::runtime_error("the page is gone");
        recorded(name, payload);
    };
    game::PlayArgs args;
    args.ranked = true;
    const auto start = std::chrono::steady_clock::now();
    auto r = play({"sleep"}, args);  // a game that would run for two minutes
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "the page is gone");
    // Well under the game's two minutes, so the game was killed and reaped rather than left to
    // run.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s) << "the game was waited for, not killed";
    EXPECT_FALSE(st->game_running.load());
    // The player's mod is back in place, so ranked mode was undone.
    EXPECT_EQ(slurp(game / "mods" / "mine.jar"), "M");
    EXPECT_TRUE(app->events().empty()) << "no game-exit for a launch that never started";
    // The slot is free: the next launch runs.
    app->handle.emit = recorded;
    ASSERT_TRUE(play({"exit", "0"}));
    EXPECT_EQ(exit_code(), json(0));
}

TEST_F(Launch, GameInheritsOnlyStandardDescriptors) {
    // Descriptors of ours that are not close-on-exec, on purpose.
    const fs::path marker = root / "marker";
    // Opened without close-on-exec, like the pipe below, so only the launch code can keep them out
    // of the game.
    const int file = ::open(marker.c_str(), O_CREAT | O_WRONLY, 0600);
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    struct stat ps;
    ::fstat(p[0], &ps);
    // The pipe's inode names it in the game's descriptor listing as "pipe:[inode]".
    const std::string our_pipe = "pipe:[" + std::to_string(ps.st_ino) + "]";

    ASSERT_TRUE(play({"fds"}));
    EXPECT_EQ(exit_code(), json(0));
    ::close(file);
    ::close(p[0]);
    ::close(p[1]);
    ASSERT_TRUE(eventually([&] { return slurp(log_path()).find("fds-done") != std::string::npos; }));
    const auto listing = slurp(log_path());
    EXPECT_EQ(listing.find(marker.string()), std::string::npos) << listing;
    EXPECT_EQ(listing.find(our_pipe), std::string::npos) << listing;
    // Descriptor 2 is the log file and descriptor 1 a pipe, so the game's standard output reaches
    // the log through the launcher.
    EXPECT_NE(listing.find("\n2 " + log_path().string() + "\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("\n1 pipe:["), std::string::npos) << listing;
    // The log is reached only through standard error.
    std::size_t count = 0;
    for (auto at = listing.find(log_path().string()); at != std::string::npos;
         at = listing.find(log_path().string(), at + 1))
        ++count;
    // The log path appears once, on the line for descriptor 2, so no other descriptor of the game
    // opens it.
    EXPECT_EQ(count, 1u) << listing;
}

TEST_F(Launch, RankedLaunchKeepsExtrasAsideUntilTheGameEnds) {
    fs::create_directories(game / "mods");
    std::ofstream(game / "mods" / ".kam-managed.json") << R"(["pack.jar"])";
    std::ofstream(game / "mods" / "pack.jar") << "P";
    std::ofstream(game / "mods" / "mine.jar") << "M";
    game::PlayArgs args;
    args.ranked = true;
    ASSERT_TRUE(play({"sleep"}, args));
    // mine.jar is not in the managed list, so it is moved to .ranked-off while the game runs.
    // pack.jar stays.
    EXPECT_FALSE(fs::exists(game / "mods" / "mine.jar"));
    EXPECT_TRUE(fs::exists(game / "mods" / ".ranked-off" / "mine.jar"));
    EXPECT_TRUE(fs::exists(game / "mods" / "pack.jar"));
    stop_game(*st);
    EXPECT_EQ(exit_code(), json(nullptr));
    // After the stop, the moved mod is back with its contents.
    EXPECT_EQ(slurp(game / "mods" / "mine.jar"), "M");
}
