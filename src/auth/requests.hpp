#pragma once
// The two request forms of the sign-in: the form post to the Microsoft token endpoint and the
// JSON post to the Xbox Live and game services, with their error mapping.
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http/client.hpp"
#include "shell/core/error.hpp"
#include "shell/core/settings.hpp"

namespace auth {

using Fields = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* child_account_message = "Child accounts must be added to a family by an adult first.";
inline constexpr const char* no_xbox_profile_message =
    "This Microsoft account has no Xbox profile yet. Sign in once at minecraft.net, then try again.";

std::string token_endpoint(const Settings& settings);

// The token reply; fails when its "error" is a text or the body is not JSON.
Result<nlohmann::json> token(const http::Client& client, const Settings& settings, const Fields& fields);
// The two token requests: an authorization code from the sign-in window, a saved refresh token.
Result<nlohmann::json> exchange(const http::Client& client, const Settings& settings, const std::string& code);
// A refresh's token reply, and whether the token service refused the token (a 400 or 401
// naming an OAuth error).
struct Refreshed {
    Result<nlohmann::json> reply;
    bool refused = false;
};
Refreshed refresh(const http::Client& client, const Settings& settings, const std::string& refresh_token);
// The reply body (null when empty or not JSON) of a 2xx; a message for any other status.
Result<nlohmann::json> post(const http::Client& client, const std::string& url, const nlohmann::json& body);

// Compact JSON text that never throws on bad UTF-8.
std::string compact(const nlohmann::json& j);

}  // namespace auth
