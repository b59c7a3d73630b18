#pragma once
// From a Microsoft token reply to a signed-in player: Xbox Live, XSTS, the game services, the
// session server's join of the project site's challenge, and the site's own login.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/http/client.hpp"
#include "shell/core/error.hpp"
#include "shell/state/launcher.hpp"
#include "shell/core/settings.hpp"

namespace auth {

// Request bodies (objects: members sorted by name).
nlohmann::json user_token_body(const Settings& settings, const std::string& ms_access_token);
nlohmann::json xsts_body(const Settings& settings, const nlohmann::json& user_token_reply);
std::string identity_token(const nlohmann::json& xsts_reply);  // "XBL3.0 x={uhs};{token}"

// The game-services access token for a Microsoft access token.
Result<std::string> minecraft_token(const Settings& settings, const http::Client& client,
                                    const std::string& ms_access_token);
// Joins `server_id` at the session server; gives the player name.
Result<std::string> mojang_join(const Settings& settings, const http::Client& client, const std::string& game_token,
                                const std::string& server_id);

// A sign-in records the sign-outs seen when it began; see SignOuts.
std::uint64_t sign_in_begins(Launcher& st);

}  // namespace auth

// Saves the refresh token, runs the chain, replaces the Session; gives the site's player
// object (null when absent). Nothing is stored when a sign-out came after `began`.
Result<nlohmann::json> finish_login(const Settings& settings, Launcher& st, const nlohmann::json& token_reply,
                                    std::uint64_t began);
