// Sign-in on a desktop with no secret service.
#include <gtest/gtest.h>

#include <chrono>

#include "auth/commands.hpp"
#include "auth/token_chain.hpp"
#include "integration/auth_chain.hpp"
#include "platform/secret_store/secret_store.hpp"

namespace {

using namespace std::chrono;

// Without a secret service, resume must succeed with a null session within the store's call limit
// plus ten seconds, and the msa server must see no request.
TEST(AuthWithoutStore, ResumeAnswersNullPromptlyAndSendsNothing) {
    Chain c;
    auto start = steady_clock::now();
    auto r = resume(c.settings, c.st);
    EXPECT_LT(steady_clock::now() - start, secret_store::call_limit + seconds(10));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, nullptr);
    EXPECT_TRUE(standin::log(*c.msa).empty());
}

// The chain must stop before the xbl server is asked, with a non-empty, token-free message and no
// session; logout must then still clear a session set by hand.
TEST(AuthWithoutStore, SignInFailsBeforeAnyRequestAndLogoutStillAnswers) {
    Chain c;
    auto r = finish_login(c.settings, c.st, Chain::token_reply(), auth::sign_in_begins(c.st));
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().message.empty());
    EXPECT_FALSE(Chain::leaks(r.error().message)) << r.error().message;
    EXPECT_TRUE(standin::log(*c.xbl).empty());
    EXPECT_FALSE(snapshot(c.st.session));

    c.st.session.value = Session{"site-token", "g", "u", "n"};
    logout(c.settings, c.st);
    EXPECT_FALSE(snapshot(c.st.session));
}

}  // namespace
