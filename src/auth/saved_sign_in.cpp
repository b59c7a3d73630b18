#include "auth/saved_sign_in.hpp"

#include "platform/secret_store/secret_store.hpp"

namespace auth {
namespace {
const secret_store::Entry entry{"kam-launcher", "microsoft"};
}

Result<void> save_refresh(const std::string& refresh_token) { return secret_store::store(entry, refresh_token); }

std::optional<std::string> saved_refresh() {
    auto r = secret_store::read(entry);
    return r ? *r : std::nullopt;
}

Result<void> forget() {
    auto removed = secret_store::remove(entry);
    // A store that cannot be asked keeps nothing this program could reach; an item it kept does count.
    if (removed && removed->left > 0) return fail(removed->why + ", so the saved sign-in was not deleted");
    return {};
}

}  // namespace auth
