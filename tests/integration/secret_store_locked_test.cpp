// A locked keyring (tests/support/keyring-session locked, holding one entry behind the lock).
// A read never asks for the unlock; a save and a sign-out's delete ask for it (the stand-in
// prompter leaves a mark), go on when the player unlocks, and fail with a clear text when the
// prompt is dismissed: a sign-out must never look done while the saved sign-in stays.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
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

bool prompted() { return std::filesystem::exists(std::getenv("PROMPT_MARKER")); }

// The items another program sees, without unlocking anything.
int items_seen() {
    proc::Spec spec;
    spec.program = "secret-tool";
    spec.args = {"search", "--all", "service", "kam-launcher", "account", "microsoft"};
    spec.out = proc::Stream::pipe;
    spec.err = proc::Stream::pipe;
    auto out = proc::run_captured(spec);
    std::istringstream listing(out ? out->out : "");
    int n = 0;
    for (std::string line; std::getline(listing, line);) n += line.starts_with("[/");
    return n;
}

GVariant* secrets_call(GDBusConnection* bus, const char* interface, const char* method, GVariant* args) {
    GError* error = nullptr;
    GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", interface,
                                              method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    EXPECT_TRUE(r) << method << ": " << (error ? error->message : "");
    if (error) g_error_free(error);
    return r;
}

const char* const login_keyring = "/org/freedesktop/secrets/collection/login";

// Opens the keyring with the password the session made it with, as the real prompt does with
// what the player types.
void unlock_now() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_TRUE(bus);
    GVariant* opened = secrets_call(bus, "org.freedesktop.Secret.Service", "OpenSession",
                                    g_variant_new("(sv)", "plain", g_variant_new_string("")));
    ASSERT_TRUE(opened);
    GVariant* output = nullptr;
    const char* session = nullptr;
    g_variant_get(opened, "(v&o)", &output, &session);
    GVariant* master = g_variant_new("(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                                     g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "pw", 2, 1), "text/plain");
    if (GVariant* done = secrets_call(bus, "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                                      "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", login_keyring, master)))
        g_variant_unref(done);
    g_variant_unref(output);
    g_variant_unref(opened);
    g_object_unref(bus);
}

void lock_now() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_TRUE(bus);
    const char* paths[] = {login_keyring};
    if (GVariant* done = secrets_call(bus, "org.freedesktop.Secret.Service", "Lock",
                                      g_variant_new("(@ao)", g_variant_new_objv(paths, 1))))
        g_variant_unref(done);
    g_object_unref(bus);
}

// The keyring as the session made it: locked, with one saved sign-in behind the lock.
void locked_with_entry() {
    unlock_now();
    ASSERT_TRUE(secret_store::remove(entry));
    ASSERT_TRUE(secret_store::store(entry, "locked-secret"));
    lock_now();
    std::filesystem::remove(std::getenv("PROMPT_MARKER"));
    ASSERT_EQ(items_seen(), 1);
}

// The player answering the prompt with the keyring's password.
void unlock_when_prompted() {
    for (int i = 0; i < 1500 && !prompted(); ++i) std::this_thread::sleep_for(milliseconds(20));
    ASSERT_TRUE(prompted()) << "nobody asked for the unlock";
    unlock_now();
}

// Runs `op` while the player unlocks at the prompt (or nobody answers it).
template <class F>
auto with_player(bool unlocks, F op) {
    std::thread player;
    if (unlocks) player = std::thread(unlock_when_prompted);
    auto start = steady_clock::now();
    auto r = op();
    EXPECT_LT(steady_clock::now() - start, secret_store::prompt_limit);
    if (player.joinable()) player.join();
    return r;
}

TEST(SecretStoreLocked, ReadNeverAsksForTheUnlock) {
    auto r = secret_store::read(entry);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, std::nullopt);
    EXPECT_FALSE(prompted());
}

// Save and delete, each with the prompt answered by an unlock and with it dismissed.
TEST(SecretStoreLocked, SaveAndDeleteAskForTheUnlock) {
    struct Row {
        const char* name;
        std::function<std::string()> op;  // "" when done, else the failure's text
        bool unlocks;
        std::string error;
        int items_after;
        std::optional<std::string> secret_after;  // read once the keyring is open
    };
    auto save = [] {
        auto r = secret_store::store(entry, "new-refresh-token");
        return r ? std::string() : r.error().message;
    };
    auto remove = [] {
        auto r = secret_store::remove(entry);
        if (!r) return r.error().message;
        return r->left == 0 ? std::string() : r->why;
    };
    const Row rows[] = {
        {"save, unlocked at the prompt", save, true, "", 1, "new-refresh-token"},
        {"save, prompt dismissed", save, false, "the keyring stayed locked, so the sign-in was not saved", 1, std::nullopt},
        {"delete, unlocked at the prompt", remove, true, "", 0, std::nullopt},
        {"delete, prompt dismissed", remove, false, "the keyring stayed locked", 1, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        locked_with_entry();
        auto text = with_player(row.unlocks, row.op);
        EXPECT_EQ(text, row.error);
        EXPECT_TRUE(prompted());
        EXPECT_EQ(items_seen(), row.items_after);
        if (row.unlocks) {
            EXPECT_EQ(secret_store::read(entry).value_or("<failed>"), row.secret_after);
        }
        EXPECT_EQ(text.find("new-refresh-token"), std::string::npos);
    }
}

// A sign-out on a locked keyring: signed out here and at the site either way, but when the
// saved sign-in stays, `logout` says so instead of answering as if it were gone.
TEST(SecretStoreLocked, LogoutFailsWhileTheSavedSignInStays) {
    for (bool unlocks : {false, true}) {
        SCOPED_TRACE(unlocks ? "unlocked at the prompt" : "prompt dismissed");
        locked_with_entry();
        Chain c;
        c.st.session.value = Session{"site-token", "g", "u", "n"};
        auto r = with_player(unlocks, [&] { return auth::logout(c.settings, c.st); });
        if (unlocks) {
            EXPECT_TRUE(r) << r.error().message;
            EXPECT_EQ(items_seen(), 0);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message, "the keyring stayed locked, so the saved sign-in was not deleted");
            EXPECT_EQ(items_seen(), 1);
        }
        EXPECT_TRUE(prompted());
        EXPECT_FALSE(snapshot(c.st.session));
        EXPECT_EQ(standin::log(*c.site).size(), 1u) << "the site session is ended all the same";
    }
}

}  // namespace
