// A locked keyring whose unlock prompt stays up (tests/support/keyring-session locked-slow): the
// player who takes longer to type the password than any store call may last still gets the
// sign-in saved and the sign-out done.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "auth/commands.hpp"
#include "integration/auth_chain.hpp"
#include "integration/locked_keyring.hpp"

namespace {

// Past the limit of an ordinary call, well inside the prompt's.
constexpr auto typing = secret_store::call_limit + seconds(1);

TEST(SecretStoreSlowPrompt, SignOutWaitsForThePlayerAtThePrompt) {
    locked_with_entry();
    Chain c;
    c.st.session.value = Session{"site-token", "g", "u", "n"};
    with_player(
        true,
        [&] {
            logout(c.settings, c.st);
            return true;
        },
        typing);
    EXPECT_TRUE(prompted());
    EXPECT_EQ(items_seen(), 0);
}

TEST(SecretStoreSlowPrompt, SaveWaitsForThePlayerAtThePrompt) {
    locked_with_entry();
    auto r = with_player(
        true, [] { return secret_store::store(entry, "new-refresh-token"); }, typing);
    EXPECT_TRUE(r) << r.error().message;
    EXPECT_TRUE(prompted());
    EXPECT_EQ(secret_store::read(entry).value_or("<failed>"), "new-refresh-token");
}

}  // namespace

namespace {

// Save and delete at a prompt that stays up: each ends when the prompt limit passes, or when
// the keyring leaves the bus, and the saved sign-in stays.
struct EndRow {
    const char* name;
    bool save;
    bool keyring_leaves;
    std::string error;  // empty: a save that fails in the secret store's own words, whatever they are
};

std::string save_or_delete(bool save, const secret_store::Limits& limits) {
    if (save) {
        auto r = secret_store::store(entry, "new-refresh-token", limits);
        return r ? std::string() : r.error().message;
    }
    auto r = secret_store::remove(entry, limits);
    if (!r) return r.error().message;
    return r->left == 0 ? std::string() : r->why;
}

// The keyring's process, from the bus.
pid_t keyring_pid() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                              g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(u)"),
                                              G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    guint32 pid = 0;
    if (r) {
        g_variant_get(r, "(u)", &pid);
        g_variant_unref(r);
    }
    g_object_unref(bus);
    return static_cast<pid_t>(pid);
}

void run_end_row(const EndRow& row) {
    locked_with_entry();
    const pid_t keyring = keyring_pid();
    ASSERT_GT(keyring, 0);
    std::thread leaver;
    secret_store::Limits limits;
    if (row.keyring_leaves) {
        leaver = std::thread([keyring] {
            for (int i = 0; i < 1500 && !prompted(); ++i) std::this_thread::sleep_for(milliseconds(20));
            ::kill(keyring, SIGKILL);
        });
    } else {
        limits.prompt = seconds(1);  // well inside the prompt's time on screen
    }
    auto text = save_or_delete(row.save, limits);
    if (leaver.joinable()) leaver.join();
    EXPECT_TRUE(prompted());
    if (row.error.empty()) EXPECT_FALSE(text.empty());
    else EXPECT_EQ(text, row.error);
}

// One case per test, each on its own bus: the keyring may not outlive a case (here
// gnome-keyring ends when a prompt it is still starting is dismissed).
TEST(SecretStoreSlowPrompt, ATimeLimitAtAnOpenPromptEndsASave) {
    run_end_row({"save", true, false, ""});
}

TEST(SecretStoreSlowPrompt, ATimeLimitAtAnOpenPromptEndsADelete) {
    run_end_row({"delete", false, false, "the keyring was not unlocked in time"});
}

TEST(SecretStoreSlowPrompt, SaveEndsWhenTheKeyringLeavesTheBus) {
    run_end_row({"save", true, true, ""});
}

TEST(SecretStoreSlowPrompt, DeleteEndsWhenTheKeyringLeavesTheBus) {
    run_end_row({"delete", false, true, "the secret store closed before the keyring was unlocked"});
}

}  // namespace
