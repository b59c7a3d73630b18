#pragma once
// The authorization page's address and the reading of Microsoft's desktop redirect.
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/error.hpp"
#include "shell/core/settings.hpp"

inline constexpr const char* SCOPE = "XboxLive.signin offline_access";

std::string REDIRECT_URI(const Settings& settings);  // the desktop redirect

// The first form-decoded value of `key` in the URL's query.
std::optional<std::string> query_value(std::string_view url, std::string_view key);

namespace auth {

std::string authorize_url(const Settings& settings);
// Percent-encodes every byte but ASCII letters, digits and "-._~" (upper-case hex, space %20).
std::string urlencode(std::string_view text);

// What the sign-in window reports: the code, "!" and Microsoft's error code, or nothing.
using SignInMessage = std::optional<std::string>;
// For a navigation of the sign-in window: none when it is not the desktop redirect (it may
// load), else the message it carries (the navigation is then stopped).
std::optional<SignInMessage> redirect_message(std::string_view url, std::string_view redirect);
// The authorization code of a message, or the message of a sign-in that ended without one.
Result<std::string> judge(const SignInMessage& message);

}  // namespace auth
