// A locked keyring (tests/support/keyring-session locked, holding one entry behind the lock).
// A read never asks for the unlock; a save and a sign-out's delete ask for it (the stand-in
// prompter leaves a mark), go on when the player unlocks, and fail with the store's own text
// when the prompt is dismissed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "auth/commands.hpp"
#include "integration/auth_chain.hpp"
#include "integration/locked_keyring.hpp"

namespace {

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
        {"save, prompt dismissed", save, false, "Cannot create an item in a locked collection", 1, std::nullopt},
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

// A sign-out on a locked keyring answers null and signs out here and at the site, whether or
// not the player unlocks at the prompt; the saved sign-in is deleted only when they do.
TEST(SecretStoreLocked, LogoutAnswersNullWhetherOrNotTheSavedSignInStays) {
    const auto row = std::ranges::find(auth::commands(), std::string_view("logout"), &command::Row::name);
    ASSERT_NE(row, auth::commands().end());
    for (bool unlocks : {false, true}) {
        SCOPED_TRACE(unlocks ? "unlocked at the prompt" : "prompt dismissed");
        locked_with_entry();
        Chain c;
        c.st.session.value = Session{"site-token", "g", "u", "n"};
        command::Services services{c.settings, {}, &c.st, nullptr};
        auto r = with_player(unlocks, [&] { return row->body(services, nlohmann::json::object(), std::nullopt); });
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(*r, nullptr);
        EXPECT_EQ(items_seen(), unlocks ? 0 : 1);
        EXPECT_TRUE(prompted());
        EXPECT_FALSE(snapshot(c.st.session));
        EXPECT_EQ(standin::log(*c.site).size(), 1u) << "the site session is ended all the same";
    }
}

}  // namespace
