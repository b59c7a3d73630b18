#pragma once
// Connections to the hosts of the token chain, opened while the earlier steps of a start run,
// so each of its requests pays its own round trip and not a connect as well.
#include <string>
#include <vector>

#include "shell/core/settings.hpp"
#include "platform/http/client.hpp"

namespace auth {

// The token endpoint, user authentication, XSTS, the game services and the session server.
void open_chain_ahead(const Settings& settings, const http::Client& client);

// What the page asks of the site at once when its screens open after a sign-in.
inline constexpr int site_burst = 9;

}  // namespace auth
