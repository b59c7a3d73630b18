// The secret store when it cannot serve: no secret service, a hung one. Every call answers
// within its time limit and nothing ever asks for an unlock prompt. (A locked keyring:
// secret_store_locked_test.cpp.)
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/secret_store/secret_store.hpp"

namespace {

using namespace std::chrono;
const secret_store::Entry entry{"kam-launcher", "microsoft"};
const auto prompt_limit = secret_store::call_limit + seconds(10);  // generous on a loaded machine

bool prompted() {
    return std::filesystem::exists(std::getenv("PROMPT_MARKER"));
}
std::string mode() {
    return std::getenv("KEYRING_MODE");
}

template <class F>
auto timed(F f) {
    auto start = steady_clock::now();
    auto r = f();
    return std::pair{std::move(r), steady_clock::now() - start};
}

TEST(SecretStoreUnavailable, ReadGivesNoSecretPromptly) {
    auto [r, took] = timed([] { return secret_store::read(entry); });
    EXPECT_LT(took, prompt_limit);
    EXPECT_FALSE(r);
    EXPECT_FALSE(prompted());
}

TEST(SecretStoreUnavailable, StoreFailsWithATextPromptly) {
    auto [r, took] = timed([] { return secret_store::store(entry, "refresh-token-value"); });
    EXPECT_LT(took, prompt_limit);
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().message.empty());
    EXPECT_EQ(r.error().message.find("refresh-token-value"), std::string::npos);
    if (mode() == "hung") {
        EXPECT_EQ(r.error().message, "the secret store did not answer in time");
    }
    EXPECT_FALSE(prompted());
}

TEST(SecretStoreUnavailable, RemoveAnswersPromptly) {
    auto [r, took] = timed([] { return secret_store::remove(entry); });
    EXPECT_LT(took, prompt_limit);
    EXPECT_FALSE(prompted());
}

}  // namespace
