#include "shell/site/site.hpp"

#include <algorithm>
#include <cctype>

#include "platform/http/url.hpp"

Result<nlohmann::json> version_info(const Settings& settings, const http::Client& client) {
    http::Request req;
    req.url = settings.site_origin + "/api/launcher/version";
    auto r = TRY(http::send(client, req));
    if (http::is_error_status(r.status)) return fail(http::status_error_text(r.status, r.url));
    return http::json_body(r);
}

bool join_code_ok(std::string_view code) {
    return code.size() == 8 && std::ranges::all_of(code, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
           });
}

namespace {

// "%2e", "%2f" or "%5c" in either letter case.
bool has_encoded_dot_or_slash(std::string_view path) {
    for (std::size_t i = path.find('%'); i != std::string_view::npos; i = path.find('%', i + 1)) {
        if (i + 2 >= path.size()) continue;
        char d = static_cast<char>(std::tolower(static_cast<unsigned char>(path[i + 2])));
        if ((path[i + 1] == '2' && (d == 'e' || d == 'f')) || (path[i + 1] == '5' && d == 'c')) return true;
    }
    return false;
}

// A control character, or one that cannot stand in a URL's path.
bool bad_char(unsigned char c, bool in_path) {
    return c < 0x20 || c == 0x7F || (in_path && (c == ' ' || c == '#' || c == '\\'));
}

bool launcher_path_safe(std::string_view path) {
    if (path.find("..") != std::string_view::npos) return false;
    for (unsigned char c : path)
        if (bad_char(c, true)) return false;
    // A server or proxy that decodes more than once sees "%252e" as ".", so every decoding
    // (each round shortens the text, so this ends) is checked in turn: in the path, for
    // encoded dots, slashes and backslashes (they would reach a path we refused), control
    // characters, blanks and "#"; in the query, where an encoded "/" or blank is an ordinary
    // value, for control characters (an encoded line break or NUL splits or cuts a request).
    const auto q = path.find('?');
    const std::string_view part[2] = {path.substr(0, q), q == std::string_view::npos ? "" : path.substr(q)};
    for (int i = 0; i < 2; ++i) {
        const bool in_path = i == 0;
        for (std::string text(part[i]);;) {
            if (in_path && has_encoded_dot_or_slash(text)) return false;
            std::string decoded = http::percent_decode(text);
            if (decoded == text) break;
            for (unsigned char c : decoded)
                if (bad_char(c, in_path)) return false;
            text = std::move(decoded);
        }
    }
    return true;
}

}  // namespace

bool api_allowed(std::string_view method, std::string_view path) {
    constexpr std::string_view p2p = "/api/p2p/", launcher = "/api/launcher/";
    if (path.starts_with(p2p)) {
        auto rest = path.substr(p2p.size());
        return method == "GET" && (rest == "list" || join_code_ok(rest));
    }
    if (path.starts_with(launcher)) return launcher_path_safe(path);
    return false;
}
