// A locked keyring whose unlock prompt stays up (tests/support/keyring-session locked-slow): the
// player who takes longer to type the password than any store call may last still gets the
// sign-in saved and the sign-out done.
#include <gtest/gtest.h>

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
    with_player(true, [&] { auth::logout(c.settings, c.st); return true; }, typing);
    EXPECT_TRUE(prompted());
    EXPECT_EQ(items_seen(), 0);
}

TEST(SecretStoreSlowPrompt, SaveWaitsForThePlayerAtThePrompt) {
    locked_with_entry();
    auto r = with_player(true, [] { return secret_store::store(entry, "new-refresh-token"); }, typing);
    EXPECT_TRUE(r) << r.error().message;
    EXPECT_TRUE(prompted());
    EXPECT_EQ(secret_store::read(entry).value_or("<failed>"), "new-refresh-token");
}

}  // namespace
