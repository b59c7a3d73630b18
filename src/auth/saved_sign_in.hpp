#pragma once
// The saved Microsoft refresh token: the program's only stored credential, kept in the
// desktop's secret store and nowhere else.
#include <optional>
#include <string>

#include "shell/core/error.hpp"

namespace auth {

// Replaces the saved token; fails with the secret store's text.
Result<void> save_refresh(const std::string& refresh_token);
// The saved token; none on any failure (no entry, no store, a locked keyring).
std::optional<std::string> saved_refresh();
// Deletes the saved token; every failure, a missing entry included, is ignored.
void forget();

}  // namespace auth
