/*
 * Builds the Microsoft authorize URL and reads the redirect that the sign-in window reaches.
 * redirect_message turns a redirect into a message: the code, the error prefixed with "!", or
 * empty. judge then maps that message to the code or to a failure, and it treats an empty message
 * and access_denied as a cancelled sign-in.
 */
#include "auth/sign_in_url.hpp"

#include "platform/http/url.hpp"

std::string REDIRECT_URI(const Settings& settings) {
    return settings.msa_origin + "/oauth20_desktop.srf";
}

// Returns the value of the first pair whose decoded name equals key, skipping empty pairs; a name
// without "=" gives an empty value. For example, "?a=1&code=x%2By" yields "x+y" for "code".
std::optional<std::string> query_value(std::string_view url, std::string_view key) {
    url = url.substr(0, url.find('#'));  // a "?" in the fragment starts no query
    auto q = url.find('?');
    if (q == std::string_view::npos) return std::nullopt;
    std::string_view query = url.substr(q + 1);
    while (true) {
        auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        if (!pair.empty()) {
            auto eq = pair.find('=');
            std::string name = http::percent_decode(pair.substr(0, eq), true);
            if (name == key)
                return eq == std::string_view::npos ? std::string() : http::percent_decode(pair.substr(eq + 1), true);
        }
        if (amp == std::string_view::npos) return std::nullopt;
        query.remove_prefix(amp + 1);
    }
}

namespace auth {

std::string authorize_url(const Settings& settings) {
    return settings.msa_origin + "/oauth20_authorize.srf?client_id=" + settings.CLIENT_ID +
           "&response_type=code&redirect_uri=" + urlencode(REDIRECT_URI(settings)) + "&scope=" + urlencode(SCOPE) +
           "&prompt=select_account";
}

// Percent-encodes every byte except the unreserved characters, as uppercase hex; a space becomes
// %20 and ':' becomes %3A.
std::string urlencode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::optional<SignInMessage> redirect_message(std::string_view url, std::string_view redirect) {
    // Any other URL lets the window keep navigating. A redirect with neither a code nor an error
    // gives an empty message, which judge reports as cancelled.
    if (!url.starts_with(redirect)) return std::nullopt;
    if (auto code = query_value(url, "code")) return SignInMessage(*code);
    if (auto error = query_value(url, "error")) return SignInMessage("!" + *error);
    return SignInMessage();
}

Result<std::string> judge(const SignInMessage& message) {
    if (!message || *message == "!access_denied") return fail("Sign-in cancelled.");
    if (message->starts_with("!")) return fail("Microsoft sign-in failed: " + message->substr(1));
    return *message;
}

}  // namespace auth
