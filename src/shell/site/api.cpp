// `api`: the page's one way to the project site's web API.
#include "platform/text/lossy_utf8.hpp"
#include "shell/site/commands.hpp"
#include "shell/site/site.hpp"

namespace {

// An HTTP method token (RFC 9110 tchar), letter case kept.
bool method_ok(std::string_view m) {
    if (m.empty()) return false;
    for (unsigned char c : m) {
        // Only digits, ASCII letters and the listed punctuation pass; a blank, a colon or any byte
        // above 0x7F fails, so "GET" and "get" pass but "GET " does not.
        bool tchar = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                     std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
        if (!tchar) return false;
    }
    return true;
}

// An empty body gives JSON null. Other bytes go through lossy_utf8 before parsing, and text that
// is not JSON comes back as a JSON string, so a plain-text reply still reaches the caller.
nlohmann::json reply_value(const std::string& body) {
    if (body.empty()) return nullptr;
    std::string text = lossy_utf8(body);
    auto parsed = http::parse_json(text);
    if (!parsed) return text;
    return std::move(*parsed);
}

}  // namespace

Result<nlohmann::json> api(const Settings& settings, Launcher& st, const std::string& method, const std::string& path,
                           const std::optional<nlohmann::json>& body) {
    // The route is checked first, so a refused path answers "bad path" whatever the method.
    if (!api_allowed(method, path)) return fail("bad path");
    if (!method_ok(method)) return fail("invalid HTTP method");

    http::Request req;
    req.method = method;
    req.url = settings.site_origin + path;
    {
        std::lock_guard l(st.session.m);
        if (st.session.value) req.headers.push_back({"authorization", "Bearer " + st.session.value->site_token, true});
    }
    if (body && !body->is_null()) {
        req.headers.push_back({"content-type", "application/json"});
        // The output is compact, and invalid UTF-8 in strings is replaced rather than thrown on.
        req.body = body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }

    auto r = TRY(http::send(st.client, req));
    nlohmann::json value = reply_value(r.body);
    // A success returns the decoded body as it is, and 401 wins over any error text. Otherwise an
    // object's string "error" field is the message; failing that, status 503 gives "HTTP 503".
    if (http::is_success(r.status)) return value;
    if (r.status == 401) return fail("Session expired. Sign in again.");
    if (value.is_object()) {
        auto e = value.find("error");
        if (e != value.end() && e->is_string()) return fail(e->get<std::string>());
    }
    return fail("HTTP " + std::to_string(r.status));
}
