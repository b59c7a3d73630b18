// The secret store against KeePassXC as the Secret Service (tests/support/keepassxc-session,
// under an X display), with its default confirmations: each program asks for its access to an
// entry, a delete is confirmed. The player answers KeePassXC's dialogs with the keyboard.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "auth/commands.hpp"
#include "integration/auth_chain.hpp"
#include "platform/runtime/process.hpp"
#include "platform/secret_store/secret_store.hpp"

namespace {

using namespace std::chrono;
const secret_store::Entry entry{"kam-launcher", "microsoft"};

std::string run(std::string program, std::vector<std::string> args, std::string input = "") {
    runtime::Spec spec;
    spec.program = "sh";
    std::string line = "printf '%s' \"$0\" | \"$@\"";
    spec.args = {"-c", line, input, std::move(program)};
    for (auto& a : args) spec.args.push_back(std::move(a));
    spec.out = runtime::Stream::pipe;
    spec.err = runtime::Stream::pipe;
    auto out = runtime::run_captured(spec);
    return out ? out->out : "";
}

// The entry as an earlier run saved it (secret-tool stands in for that process, with the
// same attributes): this process has no access to it yet.
void saved_elsewhere(const std::string& secret) {
    run("secret-tool",
        {"store", "--label=KaM Launcher sign-in", "service", "kam-launcher", "account", "microsoft", "xdg:schema",
         "com.karrowmere.launcher.Secret"},
        secret);
}

int items_seen() {
    std::istringstream listing(
        run("secret-tool", {"search", "--all", "service", "kam-launcher", "account", "microsoft"}));
    int n = 0;
    for (std::string line; std::getline(listing, line);) n += line.starts_with("[/");
    return n;
}

// KeePassXC's dialogs on screen (its main window aside).
std::vector<std::string> dialogs() {
    std::istringstream ids(run("xdotool", {"search", "--onlyvisible", "--name", "KeePassXC"}));
    std::vector<std::string> out;
    for (std::string id; std::getline(ids, id);) {
        std::string name = run("xdotool", {"getwindowname", id});
        if (!name.empty() && name.back() == '\n') name.pop_back();
        // The main window is titled after the database ("kam - KeePassXC", "kam* - KeePassXC", ...).
        if (name.starts_with("KeePassXC - ") || (name.ends_with("- KeePassXC") && !name.starts_with("kam")))
            out.push_back(id);
    }
    return out;
}

bool wait_for(bool want_dialog, milliseconds limit = seconds(60)) {
    for (auto end = steady_clock::now() + limit; steady_clock::now() < end;) {
        if (dialogs().empty() != want_dialog) return true;
        std::this_thread::sleep_for(milliseconds(50));
    }
    return false;
}

// The player: reads each dialog in turn for its time in `readings`, then takes its default
// button (allow, delete, unlock) with Return, after typing the database's password where it
// is asked for; or, when `cancels`, closes each dialog with Escape.
struct Player {
    std::thread t;
    int answered = 0;
    explicit Player(std::vector<milliseconds> readings, bool cancels = false) {
        t = std::thread([this, readings = std::move(readings), cancels] {
            for (const auto reading : readings) {
                if (!wait_for(true)) return;
                std::this_thread::sleep_for(reading);
                auto shown = dialogs();
                if (shown.empty()) return;
                const std::string id = shown.front();
                const bool unlock = run("xdotool", {"getwindowname", id}).starts_with("Unlock Database");
                auto answer = [&] {
                    if (cancels)
                        return run("xdotool", {"windowfocus", "--sync", id, "key", "--clearmodifiers", "Escape"});
                    // `type` takes every word after it as text: the Return goes on its own.
                    if (unlock)
                        run("xdotool",
                            {"windowfocus", "--sync", id, "key", "--clearmodifiers", "ctrl+a", "type", "pw"});
                    return run("xdotool", {"windowfocus", "--sync", id, "key", "--clearmodifiers", "Return"});
                };
                // A key pressed while the dialog is still being drawn is lost: press again until
                // it is gone, then look for the next one.
                for (int press = 0; press < 30 && dialogs() == shown; ++press) {
                    answer();
                    for (int n = 0; n < 40 && dialogs() == shown; ++n) std::this_thread::sleep_for(milliseconds(50));
                }
                ++answered;
            }
        });
    }
    ~Player() {
        if (t.joinable()) t.join();
    }
};

// Locks the database, as KeePassXC does after a while or at the player's word.
void lock_database() {
    const std::string path = "/org/freedesktop/secrets/collection/kam";
    std::string reply = run(
        "gdbus", {"call", "--session", "--dest", "org.freedesktop.secrets", "--object-path", "/org/freedesktop/secrets",
                  "--method", "org.freedesktop.Secret.Service.Lock", "['" + path + "']"});
    auto at = reply.find("/org/freedesktop/secrets/prompt/");
    if (at != std::string::npos) {
        auto prompt = reply.substr(at, reply.find('\'', at) - at);
        run("gdbus", {"call", "--session", "--dest", "org.freedesktop.secrets", "--object-path", prompt, "--method",
                      "org.freedesktop.Secret.Prompt.Prompt", ""});
    }
    // The prompt locks it a moment after it answers.
    std::string locked;
    for (auto end = steady_clock::now() + seconds(30); steady_clock::now() < end;) {
        locked = run("gdbus",
                     {"call", "--session", "--dest", "org.freedesktop.secrets", "--object-path", path, "--method",
                      "org.freedesktop.DBus.Properties.Get", "org.freedesktop.Secret.Collection", "Locked"});
        if (locked.find("true") != std::string::npos) return;
        std::this_thread::sleep_for(milliseconds(100));
    }
    FAIL() << "the database never locked: " << locked;
}

// Past the limit of an ordinary call, well inside the prompt's.
constexpr auto reading = secret_store::call_limit + seconds(1);
// GDBus ends a call given no time limit of its own after this.
constexpr auto bus_default_limit = seconds(25);
static_assert(bus_default_limit + seconds(5) < secret_store::prompt_limit);

TEST(SecretStoreKeePassXC, ReadAsksForAccessToAnEntryMadeElsewhere) {
    saved_elsewhere("tok-from-before");
    std::optional<std::string> got;
    {
        Player player({milliseconds(0)});
        auto r = secret_store::read(entry);
        ASSERT_TRUE(r) << r.error().message;
        got = *r;
        player.t.join();
        EXPECT_EQ(player.answered, 1) << "no access dialog was shown";
    }
    EXPECT_EQ(got, "tok-from-before");
}

// A new start signs in again with the token an earlier run saved, once the player allows it.
TEST(SecretStoreKeePassXC, ResumeSignsInWithTheSavedToken) {
    saved_elsewhere("ms-refresh-before");
    Chain c;
    Player player({milliseconds(0)});
    auto r = resume(c.settings, c.st);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, Chain::site_login_reply()["player"]);
    auto seen = standin::log(*c.msa);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].body.find("refresh_token=ms-refresh-before"), std::string::npos);
}

// A save that replaces an entry, and a delete: each waits for the player at KeePassXC's dialog
// (the access request, then the delete confirmation) longer than any ordinary call lasts.
TEST(SecretStoreKeePassXC, SaveAndDeleteWaitForThePlayer) {
    saved_elsewhere("tok-from-before");
    {
        Player player({reading});
        auto saved = secret_store::store(entry, "tok-new");
        EXPECT_TRUE(saved) << saved.error().message;
        player.t.join();
        EXPECT_EQ(player.answered, 1);
    }
    EXPECT_EQ(items_seen(), 1);
    EXPECT_EQ(secret_store::read(entry).value_or("<failed>"), "tok-new");
}

// A delete of an entry saved elsewhere: the access request first, then the delete.
TEST(SecretStoreKeePassXC, DeleteWaitsForThePlayer) {
    saved_elsewhere("tok-from-before");
    Player player({reading});
    auto removed = secret_store::remove(entry);
    ASSERT_TRUE(removed) << removed.error().message;
    EXPECT_EQ(removed->left, 0u) << removed->why;
    player.t.join();
    EXPECT_EQ(player.answered, 1);
    EXPECT_EQ(items_seen(), 0);
}

// Nobody answers: each call ends at the prompt limit (here a short one) with nothing done.
TEST(SecretStoreKeePassXC, AnUnansweredDialogEndsTheCall) {
    saved_elsewhere("tok-from-before");
    const secret_store::Limits limits{.call = secret_store::call_limit, .prompt = seconds(2)};
    auto saved = secret_store::store(entry, "tok-new", limits);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "the secret store's prompt was not answered in time");
    auto read = secret_store::read(entry, limits);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, std::nullopt);
}

// A read while the database is locked: KeePassXC answers the search only once the player is
// done with its unlock dialog. The read waits for them as it waits at a prompt, longer than
// the bus library waits for a call by default: unlocked (and the access allowed) it gives the
// saved token; the unlock cancelled, nothing.
TEST(SecretStoreKeePassXC, ReadOfALockedDatabaseWaitsForItsUnlock) {
    saved_elsewhere("tok-from-before");
    struct Row {
        const char* name;
        bool cancels;
        std::vector<milliseconds> readings;  // the unlock, then the access request
        std::optional<std::string> read;
    };
    const Row rows[] = {
        {"unlocked after the bus's default limit",
         false,
         {bus_default_limit + seconds(5), milliseconds(0)},
         "tok-from-before"},
        {"unlock cancelled", true, {reading}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        lock_database();
        Player player(row.readings, row.cancels);
        auto r = secret_store::read(entry);
        player.t.join();
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(*r, row.read);
        EXPECT_EQ(player.answered, static_cast<int>(row.readings.size()));
        EXPECT_TRUE(dialogs().empty()) << "a dialog of KeePassXC stayed on screen";
    }
}

}  // namespace
