// The secret store against a real gnome-keyring on a private bus (tests/support/keyring-session).
#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/runtime/process.hpp"
#include "platform/secret_store/secret_store.hpp"

namespace {

// Both items_seen and the secret-tool lookup search by service "kam-launcher" and account
// "microsoft", the same two values this entry holds.
const secret_store::Entry entry{"kam-launcher", "microsoft"};

// What another program on the desktop sees: the items matching the entry, by secret-tool.
std::string secret_tool(std::vector<std::string> args) {
    // Output is captured through pipes. If secret-tool cannot be run, the result is the empty
    // string, so items_seen counts 0 and a lookup compares against "".
    runtime::Spec spec;
    spec.program = "secret-tool";
    spec.args = std::move(args);
    spec.out = runtime::Stream::pipe;
    spec.err = runtime::Stream::pipe;
    auto out = runtime::run_captured(spec);
    return out ? out->out : "";
}
int items_seen() {
    // With --all, secret-tool lists every matching item rather than only the first.
    std::istringstream listing(secret_tool({"search", "--all", "service", "kam-launcher", "account", "microsoft"}));
    int n = 0;
    // Each line starting with "[/" counts as one item; starts_with gives a bool, which adds 1 or
    // 0.
    for (std::string line; std::getline(listing, line);) n += line.starts_with("[/");
    return n;
}

// The path comes from PROMPT_MARKER. The tests read the file's existence as proof that an unlock
// prompt was shown.
bool prompted() {
    return std::filesystem::exists(std::getenv("PROMPT_MARKER"));
}

// A second store for the same entry must replace the secret, not add an item. The non-ASCII text
// must come back unchanged both through read and through secret-tool, with no prompt.
TEST(SecretStore, SaveTwiceKeepsOneItemWithTheLastSecret) {
    ASSERT_TRUE(secret_store::store(entry, "first-token"));
    ASSERT_TRUE(secret_store::store(entry, "second token, with ünïcode"));
    EXPECT_EQ(items_seen(), 1);
    auto back = secret_store::read(entry);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, "second token, with ünïcode");
    EXPECT_EQ(secret_tool({"lookup", "service", "kam-launcher", "account", "microsoft"}), "second token, with ünïcode");
    EXPECT_FALSE(prompted());
}

// Removing one account leaves the other intact. Reading a missing entry succeeds with nullopt, and
// removing it again still succeeds.
TEST(SecretStore, RemoveForgetsAndAMissingEntryIsNoFailure) {
    ASSERT_TRUE(secret_store::store(entry, "token"));
    const secret_store::Entry other{"kam-launcher", "someone-else"};
    ASSERT_TRUE(secret_store::store(other, "other"));
    ASSERT_TRUE(secret_store::remove(entry));
    EXPECT_EQ(items_seen(), 0);
    auto back = secret_store::read(entry);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, std::nullopt);
    EXPECT_TRUE(secret_store::remove(entry));
    EXPECT_EQ(secret_store::read(other).value_or(std::nullopt), "other");
}

TEST(SecretStore, RefusesTheWindowThread) {
    ASSERT_TRUE(secret_store::store(entry, "token"));
    GMainContext* ctx = g_main_context_default();
    // The context is released before any ASSERT below, because a failing ASSERT returns early and
    // would leave the context held.
    ASSERT_TRUE(g_main_context_acquire(ctx));  // as the running event loop holds it
    auto r = secret_store::read(entry);
    auto s = secret_store::store(entry, "other");
    g_main_context_release(ctx);
    ASSERT_FALSE(r);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message, "the secret store is never used from the window thread");
    // The refused store left the earlier "token" in place.
    EXPECT_EQ(secret_store::read(entry).value_or(std::nullopt), "token");
}

}  // namespace
