#pragma once
// A locked keyring (tests/support/keyring-session locked or locked-slow, holding one entry behind
// the lock), what other programs see of it, and the player at its unlock prompt.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/runtime/process.hpp"
#include "platform/secret_store/secret_store.hpp"

namespace {

using namespace std::chrono;
const secret_store::Entry entry{"kam-launcher", "microsoft"};

bool prompted() {
    return std::filesystem::exists(std::getenv("PROMPT_MARKER"));
}

// The items another program sees, without unlocking anything.
int items_seen() {
    runtime::Spec spec;
    spec.program = "secret-tool";
    spec.args = {"search", "--all", "service", "kam-launcher", "account", "microsoft"};
    spec.out = runtime::Stream::pipe;
    spec.err = runtime::Stream::pipe;
    auto out = runtime::run_captured(spec);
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

// The player answering the prompt with the keyring's password, `typing` after it showed.
void unlock_when_prompted(milliseconds typing) {
    for (int i = 0; i < 1500 && !prompted(); ++i) std::this_thread::sleep_for(milliseconds(20));
    ASSERT_TRUE(prompted()) << "nobody asked for the unlock";
    std::this_thread::sleep_for(typing);
    unlock_now();
}

// Runs `op` while the player unlocks at the prompt (or nobody answers it).
template <class F>
auto with_player(bool unlocks, F op, milliseconds typing = {}) {
    std::thread player;
    if (unlocks) player = std::thread(unlock_when_prompted, typing);
    auto start = steady_clock::now();
    auto r = op();
    EXPECT_LT(steady_clock::now() - start, secret_store::prompt_limit);
    if (player.joinable()) player.join();
    return r;
}

}  // namespace
