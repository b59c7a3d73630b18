#include "site/site.hpp"

#include <algorithm>
#include <cctype>

#include "platform/http/url.hpp"

Result<nlohmann::json> version_info(const Settings& settings, const http::Client& client) {
    http::Request req;
    req.url = settings.site_origin + "/api/launcher/version";
    auto r = http::send(client, req);
    if (!r) return std::unexpected(r.error());
    if (!http::is_success(r->status)) return fail(http::status_error_text(r->status, r->url));
    return http::json_body(*r);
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

bool launcher_path_safe(std::string_view path) {
    if (path.find("..") != std::string_view::npos) return false;
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7F || c == ' ' || c == '#' || c == '\\') return false;
    // Encoded dots, slashes and backslashes would let the server see a path we refused; a
    // server or proxy that decodes more than once sees "%252e" as one, so every
    // decoding of the path is checked in turn (each round shortens the text, so this ends).
    for (std::string text(path);;) {
        if (has_encoded_dot_or_slash(text)) return false;
        std::string decoded = http::percent_decode(text);
        if (decoded == text) break;
        text = std::move(decoded);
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
