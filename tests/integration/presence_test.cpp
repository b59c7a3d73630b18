// The presence thread and the IPC client against a stand-in Discord socket in a temporary
// runtime folder.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/discord_ipc/ipc.hpp"
#include "presence/presence.hpp"
#include "standin/discord_ipc.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

const std::string app_id = "1234567890123456789";

struct RuntimeDir {
    fs::path path;
    RuntimeDir() {
        path = support::make_temp_dir("kam-discord");
        ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    }
    ~RuntimeDir() { fs::remove_all(path); }
};

// The presence thread with a short period and a clock that moves one second per reading.
struct Thread {
    Presence presence{runtime::make_channel<std::optional<Status>>()};
    std::atomic<std::int64_t> clock{1000};
    std::thread thread;
    explicit Thread(std::chrono::milliseconds period) {
        discord::RunOptions o{app_id, period, [this] { return clock.fetch_add(1); }};
        thread = std::thread([rx = presence.sender, o] { discord::run(rx, o); });
    }
    ~Thread() {
        runtime::channel_close(presence.sender);
        thread.join();
    }
    void set(std::optional<Status> s) { discord::set_presence(presence, std::move(s)); }
};

Status status(std::string details, std::optional<std::string> state = std::nullopt) {
    return Status{std::move(details), std::move(state), std::nullopt, {}};
}

// True once an activity call arrived on a connection numbered `from` or later.
bool activity_sent_on(standin::DiscordIpc& discord, int from) {
    for (const auto& f : discord.frames())
        if (f.connection >= from && f.op == 1) return true;
    return false;
}

// A listener on the last socket the client tries, refusing every handshake: each connection
// it counts is an attempt that found no Discord before it.
struct RefusingLastCandidate {
    standin::DiscordIpc ipc;
    explicit RefusingLastCandidate(const fs::path& runtime) : ipc(runtime / "snap.discord") {
        fs::create_directories(runtime / "snap.discord");
        ipc.socket_path = runtime / "snap.discord" / "discord-ipc-9";
        ipc.refuse_handshakes = 1000;
        ipc.start();
    }
};

std::int64_t start_of(const json& activity) {
    return activity["timestamps"]["start"].get<std::int64_t>();
}

struct Presence_ : ::testing::Test {
    RuntimeDir dir;
    standin::DiscordIpc discord{dir.path};
};

TEST_F(Presence_, FirstStatusIsShownAtOnceAfterTheHandshake) {
    discord.start();
    Thread t(60s);
    t.set(Status{"In a match", "Ranked", std::pair(1, 2), {{"Watch", "https://a.example/1"}}});
    ASSERT_TRUE(discord.wait_until([&] { return discord.activities().size() == 1; }));
    auto frames = discord.frames();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0].op, 0u);
    EXPECT_EQ(frames[0].body, json({{"v", 1}, {"client_id", app_id}}));
    EXPECT_EQ(frames[1].op, 1u);
    EXPECT_EQ(frames[1].body["args"]["pid"], ::getpid());
    EXPECT_TRUE(frames[1].body["nonce"].is_string());
    EXPECT_EQ(frames[1].body["args"]["activity"], discord::activity(*discord::decode_status(json::parse(R"(
        {"details":"In a match","state":"Ranked","party":[1,2],"buttons":[["Watch","https://a.example/1"]]}
    )")),
                                                                    1000));
}

TEST_F(Presence_, StartTimeFollowsTheDetails) {
    discord.start();
    Thread t(60s);  // no resends in this test: one activity per entry
    t.set(status("Online", "a"));
    t.set(status("Online", "b"));  // same details: keeps the start
    t.set(status("In queue"));     // new details: new start
    t.set(std::nullopt);           // clears
    t.set(status("In queue"));     // after none: new start
    ASSERT_TRUE(discord.wait_until([&] { return discord.activities().size() == 5; }));
    auto a = discord.activities();
    EXPECT_EQ(a[0]["state"], "a");
    EXPECT_EQ(a[1]["state"], "b");
    EXPECT_EQ(start_of(a[1]), start_of(a[0]));
    EXPECT_GT(start_of(a[2]), start_of(a[1]));
    EXPECT_TRUE(a[3].is_null());
    EXPECT_GT(start_of(a[4]), start_of(a[2]));
    EXPECT_EQ(discord.connections(), 1);
}

TEST_F(Presence_, NoneWhileDisconnectedNeverConnects) {
    discord.start();
    Thread t(50ms);
    t.set(std::nullopt);
    // The status that follows is the first thing Discord hears: nothing was sent to clear.
    t.set(status("Online"));
    ASSERT_TRUE(discord.wait_until([&] { return !discord.activities().empty(); }));
    EXPECT_EQ(discord.connections(), 1);
    // Each period sends it again, so more may have come by now: every one of them is the status.
    for (const auto& a : discord.activities()) EXPECT_TRUE(a.is_object() && a.value("details", "") == "Online") << a;
}

TEST_F(Presence_, DiscordStartedLaterGetsTheActivityWithoutANewStatus) {
    RefusingLastCandidate last{dir.path};
    Thread t(100ms);
    t.set(status("Online"));
    // Two attempts failed while Discord was away: the next one finds it without a new status.
    ASSERT_TRUE(last.ipc.wait_until([&] { return last.ipc.connections() >= 2; }));
    discord.start();
    ASSERT_TRUE(discord.wait_until([&] { return !discord.activities().empty(); }));
    EXPECT_EQ(discord.activities()[0]["details"], "Online");
}

TEST_F(Presence_, ActivityComesBackAfterARestartWithItsStartTime) {
    discord.start();
    Thread t(100ms);
    t.set(status("Online"));
    ASSERT_TRUE(discord.wait_until([&] { return !discord.activities().empty(); }));  // resent every period
    auto first = discord.activities()[0];
    RefusingLastCandidate last{dir.path};
    discord.stop();
    // A send failed and the connection was dropped: the thread looks for Discord again.
    ASSERT_TRUE(last.ipc.wait_until([&] { return last.ipc.connections() >= 1; }));
    discord.start();
    ASSERT_TRUE(discord.wait_until([&] { return activity_sent_on(discord, 2); }));
    auto again = discord.activities().back();
    EXPECT_EQ(again, first);  // same details, same start
}

// Discord restarted while we were connected: the send on the dead socket fails, a new
// connection is made at once and the activity sent on it, long before the next resend.
TEST_F(Presence_, AFailedSendReconnectsAtOnce) {
    discord.start();
    Thread t(1h);  // no resend within the test: only the entries send
    t.set(status("Online", "first"));
    ASSERT_TRUE(discord.wait_until([&] { return discord.activities().size() == 1; }));
    discord.stop();
    discord.start();
    t.set(status("Online", "second"));
    ASSERT_TRUE(discord.wait_until([&] { return activity_sent_on(discord, 2); }));
    std::vector<standin::DiscordFrame> second;
    for (auto& f : discord.frames())
        if (f.connection == 2) second.push_back(f);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].op, 0u);  // the handshake, then the activity that failed on the old socket
    EXPECT_EQ(second[1].op, 1u);
    EXPECT_EQ(second[1].body["args"]["activity"]["state"], "second");
    EXPECT_EQ(discord.connections(), 2);
}

TEST_F(Presence_, ResentEveryPeriodWhileConnected) {
    discord.start();
    Thread t(100ms);
    t.set(status("Online"));
    ASSERT_TRUE(discord.wait_until([&] { return discord.activities().size() >= 3; }));
    EXPECT_EQ(discord.connections(), 1);
}

TEST_F(Presence_, AnErrorReplyDropsTheConnectionAndTheNextPassReconnects) {
    discord.error_replies = 1;
    discord.start();
    Thread t(100ms);
    t.set(status("Online"));
    ASSERT_TRUE(discord.wait_until([&] { return discord.connections() == 2; }));
    ASSERT_TRUE(discord.wait_until([&] { return activity_sent_on(discord, 2); }));
}

TEST_F(Presence_, APingIsAnsweredAndTheConnectionKept) {
    discord.pings_before_reply = 1;
    discord.start();
    Thread t(100ms);
    t.set(status("Online"));
    ASSERT_TRUE(discord.wait_until([&] { return discord.activities().size() >= 3; }));
    bool pong = false;
    for (const auto& f : discord.frames())
        if (f.op == 4) pong = f.body == json({{"token", 1}});
    EXPECT_TRUE(pong);
    EXPECT_EQ(discord.connections(), 1);
}

TEST_F(Presence_, RefusedHandshakeIsRetriedQuietly) {
    discord.refuse_handshakes = 2;
    discord.start();
    Thread t(100ms);
    t.set(status("Online"));
    ASSERT_TRUE(discord.wait_until([&] { return !discord.activities().empty(); }));
    EXPECT_EQ(discord.connections(), 3);
}

TEST_F(Presence_, AnOversizedFrameEndsTheConnection) {
    discord.oversized_replies = 1;
    discord.start();
    auto client = discord_ipc::connect(app_id);
    ASSERT_TRUE(client) << client.error().message;
    auto sent = discord_ipc::set_activity(*client, discord::activity(status("Online"), 1));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().message, "frame too large");
}

TEST_F(Presence_, NothingListeningFailsAtOnce) {
    auto client = discord_ipc::connect(app_id);
    ASSERT_FALSE(client);
}

TEST(DiscordIpcSearch, RuntimeFolderFirstThenItsSandboxFolders) {
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    auto c = discord_ipc::socket_candidates();
    ASSERT_EQ(c.size(), 30u);
    EXPECT_EQ(c[0], "/run/user/1000/discord-ipc-0");
    EXPECT_EQ(c[9], "/run/user/1000/discord-ipc-9");
    EXPECT_EQ(c[10], "/run/user/1000/app/com.discordapp.Discord/discord-ipc-0");
    EXPECT_EQ(c[20], "/run/user/1000/snap.discord/discord-ipc-0");
}

// The runtime folder is the first of the variables that is set and not empty, in the order
// XDG_RUNTIME_DIR, TMPDIR, TMP, TEMP, whichever others are set too.
TEST(DiscordIpcSearch, FirstVariableSetWins) {
    struct Row {
        const char* xdg;  // null: unset
        const char* tmpdir;
        const char* tmp;
        const char* temp;
        const char* folder;
    };
    const Row rows[] = {
        {"/run/user/1000", "/var/tmp/a", "/var/tmp/b", "/var/tmp/c", "/run/user/1000"},
        {"/run/user/1000", nullptr, nullptr, "/var/tmp/c", "/run/user/1000"},
        {nullptr, "/var/tmp/a", "/var/tmp/b", "/var/tmp/c", "/var/tmp/a"},
        {"", "/var/tmp/a", "/var/tmp/b", nullptr, "/var/tmp/a"},
        {nullptr, nullptr, "/var/tmp/b", "/var/tmp/c", "/var/tmp/b"},
        {"", "", "", "/var/tmp/c", "/var/tmp/c"},
        {"", "", "", "", "/tmp"},
        {nullptr, nullptr, nullptr, nullptr, "/tmp"},
    };
    auto put = [](const char* name, const char* value) {
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    };
    for (const auto& row : rows) {
        put("XDG_RUNTIME_DIR", row.xdg);
        put("TMPDIR", row.tmpdir);
        put("TMP", row.tmp);
        put("TEMP", row.temp);
        SCOPED_TRACE(std::string("XDG_RUNTIME_DIR=") + (row.xdg ? row.xdg : "<unset>") +
                     " TMPDIR=" + (row.tmpdir ? row.tmpdir : "<unset>") + " TMP=" + (row.tmp ? row.tmp : "<unset>") +
                     " TEMP=" + (row.temp ? row.temp : "<unset>"));
        EXPECT_EQ(discord_ipc::socket_candidates()[0], fs::path(row.folder) / "discord-ipc-0");
    }
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) ::unsetenv(name);
}

// A socket served by another user could pose as Discord: the client must hang up on it
// before it sends anything.
TEST(DiscordIpcPeer, SocketOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    RuntimeDir dir;
    fs::permissions(dir.path, fs::perms::all);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As "nobody": listen, accept one connection, report how many bytes it sent.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string p = (dir.path / "discord-ipc-0").string();
        std::strncpy(addr.sun_path, p.c_str(), sizeof addr.sun_path - 1);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) ::_exit(3);
        (void)!::write(ready[1], "r", 1);
        int c = ::accept(fd, nullptr, nullptr);
        char buf[64];
        ssize_t total = 0, k;
        while ((k = ::read(c, buf, sizeof buf)) > 0) total += k;
        (void)!::write(report[1], &total, sizeof total);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(report[1]);
    char r;
    ASSERT_EQ(::read(ready[0], &r, 1), 1) << "the other user's listener did not start";
    auto client = discord_ipc::connect(app_id);
    EXPECT_FALSE(client);
    ssize_t received = -1;
    EXPECT_EQ(::read(report[0], &received, sizeof received), static_cast<ssize_t>(sizeof received));
    EXPECT_EQ(received, 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
