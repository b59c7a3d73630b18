// The secret store against a slow store: gnome-keyring behind a proxy that answers each call
// three seconds late and offers only plain sessions, so that opening it takes three calls
// (GetAll, an encrypted OpenSession it refuses, a plain one; tests/support/keyring-session
// slow). Each call has a limit of its own: every one fits in it, the three together do not.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/secret_store/secret_store.hpp"

namespace {

using namespace std::chrono;
const secret_store::Entry entry{"kam-launcher", "microsoft"};
constexpr auto delay = milliseconds(3000);  // the proxy's, set in auth.cmake

static_assert(delay < secret_store::call_limit && 2 * delay > secret_store::call_limit,
              "each call fits in its limit, two in a row do not");

TEST(SecretStoreSlow, SaveReadAndDeleteWorkWhenEachCallFitsItsLimit) {
    auto saved = secret_store::store(entry, "slow-token");
    ASSERT_TRUE(saved) << saved.error().message;
    auto read = secret_store::read(entry);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, "slow-token");
    auto removed = secret_store::remove(entry);
    ASSERT_TRUE(removed) << removed.error().message;
    EXPECT_EQ(removed->left, 0u) << removed->why;
    EXPECT_EQ(secret_store::read(entry).value_or("<failed>"), std::nullopt);
}

// A call slower than its own limit still fails.
TEST(SecretStoreSlow, ACallSlowerThanItsLimitFails) {
    const secret_store::Limits limits{.call = delay / 2, .prompt = secret_store::prompt_limit};
    auto saved = secret_store::store(entry, "slow-token", limits);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "the secret store did not answer in time");
    auto read = secret_store::read(entry, limits);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, "the secret store did not answer in time");
    auto removed = secret_store::remove(entry, limits);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().message, "the secret store did not answer in time");
}

}  // namespace
