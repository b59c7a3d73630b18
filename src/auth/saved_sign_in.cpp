/*
 * Keeps the refresh token under one fixed secret-store entry. It saves, reads and deletes that
 * token, and any failure to read gives none.
 */
#include "auth/saved_sign_in.hpp"

#include "platform/secret_store/secret_store.hpp"

namespace auth {
namespace {
const secret_store::Entry entry{"kam-launcher", "microsoft"};
}

Result<void> save_refresh(const std::string& refresh_token) {
    return secret_store::store(entry, refresh_token);
}

std::optional<std::string> saved_refresh() {
    auto r = secret_store::read(entry);
    return r ? *r : std::nullopt;
}

void forget() {
    (void)secret_store::remove(entry);
}

}  // namespace auth
