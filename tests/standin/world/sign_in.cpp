// Microsoft sign-in (the page, its redirect, the token endpoint), Xbox Live and XSTS, the game
// services and the session server, and the site's challenge and login: each step checks what
// the step before it issued, as the real services would.
#include <cstdlib>
#include <string>

#include "standin/world/internal.hpp"

namespace world {
namespace {

// The token after "Bearer "; empty when the header is missing or uses another scheme, so a caller
// comparing it must rule out an empty expected token.
std::string bearer(const standin::Seen& q) {
    auto it = q.headers.find("authorization");
    if (it == q.headers.end() || !it->second.starts_with("Bearer ")) return "";
    return it->second.substr(7);
}

// Called with `m` held. Each reply takes a fresh number from the shared `issued` counter, e.g. the
// fifth issue gives "ms-access-5" and "ms-refresh-5"; only the refresh token is remembered, since
// the next step checks the access token by its prefix alone.
json token_reply(World& w) {
    auto refresh = "ms-refresh-" + std::to_string(++w.issued);
    w.refresh_tokens.insert(refresh);
    return {{"token_type", "bearer"},
            {"expires_in", 86400},
            {"scope", "XboxLive.signin offline_access"},
            {"access_token", "ms-access-" + std::to_string(w.issued)},
            {"refresh_token", refresh}};
}

// The uhs claim here is the number login_with_xbox expects inside the identity token.
json xbox_reply(const std::string& token) {
    return {{"IssueInstant", iso(server_now())}, {"Token", token}, {"DisplayClaims", {{"xui", {{{"uhs", "7331"}}}}}}};
}

const char* sign_in_page = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Sign in to your Microsoft account</title>
<style>body{font-family:sans-serif;background:#f2f2f2;display:grid;place-items:center;height:90vh}
main{background:#fff;padding:40px;width:340px;box-shadow:0 2px 6px rgba(0,0,0,.2)}
a{display:inline-block;margin-top:24px;background:#0067b8;color:#fff;padding:8px 24px;text-decoration:none}</style>
</head><body><main><h1>Sign in</h1><p>Stand-in Microsoft account of <b>Steve</b>.</p>
<p id="note">Signing in in a moment&hellip;</p>
<a id="next" href="NEXT">Sign in</a></main>
<script>var next=function(){location.href=document.getElementById("next").href};WAIT</script>
</body></html>)";

// By itself a moment after it loads; or, in a held world, once the test lets this page go on,
// so that a slow machine cannot miss the window while it waits.
const char* by_itself = "setTimeout(next,1500)";
// PAGE becomes the page's number; the page polls every 100 ms and moves on once /_world/sign-in
// answers go: true.
const char* when_let =
    "setInterval(function(){fetch('/_world/sign-in?page=PAGE').then(function(r){return r.json()})"
    ".then(function(a){if(a.go)next()},function(){})},100)";

}  // namespace

// Splits on '&' and then on the first '='; '+' becomes a space and "%XX" its byte. A pair without
// '=' gets an empty value, and for a repeated name the first value stays because emplace does not
// overwrite, e.g. "a=1&b&a=2" gives a as "1" and b as "".
std::map<std::string, std::string> form_fields(const std::string& body) {
    std::map<std::string, std::string> out;
    auto decode = [](std::string_view s) {
        std::string r;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '+') r += ' ';
            else if (s[i] == '%' && i + 2 < s.size()) {
                r += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
                i += 2;
            } else r += s[i];
        }
        return r;
    };
    std::string_view rest = body;
    while (!rest.empty()) {
        auto amp = rest.find('&');
        auto pair = rest.substr(0, amp);
        auto eq = pair.find('=');
        out.emplace(decode(pair.substr(0, eq)), eq == std::string_view::npos ? "" : decode(pair.substr(eq + 1)));
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return out;
}

void route_sign_in(World& w) {
    auto& s = *w.server;
    const std::string o = standin::origin(s);

    standin::route(s, "GET", "/oauth20_authorize.srf", [&w, o](const standin::Seen& q) {
        auto f = form_fields(q.query);
        // The page's own host: a program may reach the world on another loopback address.
        const auto host = q.headers.find("host");
        const std::string here = host == q.headers.end() ? o : "https://" + host->second;
        // Only a desktop redirect to this same host with response_type=code gets a page; anything
        // else is a 400.
        if (f["redirect_uri"] != here + "/oauth20_desktop.srf" || f["response_type"] != "code")
            return standin::Reply{400, {{"Content-Type", "text/html"}}, "<h1>Bad sign-in request</h1>"};
        std::string code;
        int number = 0;
        {
            // Code and page number are taken under one lock, so concurrent page loads get distinct
            // numbers in the order they were served.
            std::lock_guard l(w.m);
            code = "ms-code-" + std::to_string(++w.issued);
            w.codes.insert(code);
            number = ++w.sign_in_pages;
        }
        std::string page = sign_in_page;
        page.replace(page.find("NEXT"), 4, "/oauth20_desktop.srf?code=" + code);
        // Only the held script has a PAGE mark; the unheld one goes in unchanged.
        std::string wait = w.options.hold ? when_let : by_itself;
        if (auto at = wait.find("PAGE"); at != std::string::npos) wait.replace(at, 4, std::to_string(number));
        page.replace(page.find("WAIT"), 4, wait);
        return standin::Reply{200, {{"Content-Type", "text/html; charset=utf-8"}}, page};
    });
    // What a held sign-in page asks until the test lets it go on (under /_world/: not logged).
    standin::route(s, "GET", "/_world/sign-in", [&w](const standin::Seen& q) {
        // A missing or non-numeric page gives 0, which is never let go.
        const int page = std::atoi(form_fields(q.query)["page"].c_str());
        std::lock_guard l(w.m);
        return json_reply({{"go", page > 0 && page <= w.sign_ins_let}});
    });
    // The program stops the navigation before this loads; a browser would show it.
    standin::route_static(s, "/oauth20_desktop.srf", {200, {{"Content-Type", "text/html"}}, "<p>Signed in.</p>"});

    standin::route(s, "POST", "/oauth20_token.srf", [&w](const standin::Seen& q) {
        auto f = form_fields(q.body);
        std::lock_guard l(w.m);
        // erase returns how many it removed, so a code or refresh token works once and a second
        // use gets invalid_grant.
        if (f["grant_type"] == "authorization_code" && w.codes.erase(f["code"])) return json_reply(token_reply(w));
        if (f["grant_type"] == "refresh_token" && w.refresh_tokens.erase(f["refresh_token"]))
            return json_reply(token_reply(w));
        return json_reply({{"error", "invalid_grant"}, {"error_description", "The grant has expired or was revoked."}},
                          400);
    });
    standin::route(s, "POST", "/user/authenticate", [](const standin::Seen& q) {
        auto body = json::parse(q.body, nullptr, false);
        // A body that is not a JSON object, or a ticket not starting "d=ms-access-", is refused
        // with 401.
        if (body.is_discarded() || !body.is_object() ||
            !body.value("/Properties/RpsTicket"_json_pointer, std::string()).starts_with("d=ms-access-"))
            return json_reply({{"XErr", 2148916227u}}, 401);
        return json_reply(xbox_reply("xbl-user-token"));
    });
    standin::route(s, "POST", "/xsts/authorize", [](const standin::Seen& q) {
        auto body = json::parse(q.body, nullptr, false);
        // The user tokens must be exactly the one token /user/authenticate issues.
        if (body.is_discarded() || !body.is_object() ||
            body.value("/Properties/UserTokens"_json_pointer, json()) != json::array({"xbl-user-token"}))
            return json_reply({{"XErr", 2148916227u}}, 401);
        return json_reply(xbox_reply("xsts-token"));
    });
    standin::route(s, "POST", "/authentication/login_with_xbox", [&w](const standin::Seen& q) {
        auto body = json::parse(q.body, nullptr, false);
        // A body that does not parse is discarded and so is not an object, which fails here too.
        // Each successful login replaces game_token, so only the latest one passes the profile and
        // join checks.
        if (!body.is_object() || body.value("identityToken", "") != "XBL3.0 x=7331;xsts-token")
            return json_reply({{"error", "UNAUTHORIZED"}}, 401);
        std::lock_guard l(w.m);
        w.game_token = "game-token-" + std::to_string(++w.issued);
        return json_reply({{"username", "stand-in"}, {"access_token", w.game_token}, {"expires_in", 86400}});
    });
    standin::route(s, "GET", "/minecraft/profile", [&w](const standin::Seen& q) {
        std::lock_guard l(w.m);
        // The empty check keeps a request without a bearer from matching before any login.
        if (w.game_token.empty() || bearer(q) != w.game_token) return json_reply({{"error", "UNAUTHORIZED"}}, 401);
        return json_reply({{"id", w.player["uuid"]}, {"name", w.player["name"]}});
    });
    standin::route(s, "POST", "/session/minecraft/join", [&w](const standin::Seen& q) {
        auto body = json::parse(q.body, nullptr, false);
        std::lock_guard l(w.m);
        // The challenge is only looked up, not consumed: the join may repeat, and the site login
        // below then takes it.
        if (!body.is_object() || body.value("accessToken", "") != w.game_token ||
            !w.challenges.contains(body.value("serverId", "")))
            return json_reply({{"error", "ForbiddenOperationException"}}, 403);
        return standin::Reply{204, {}, ""};
    });
    standin::route(s, "POST", "/api/p2p/challenge", [&w](const standin::Seen&) {
        std::lock_guard l(w.m);
        auto id = "challenge-" + std::to_string(++w.issued);
        w.challenges.insert(id);
        return json_reply({{"serverId", id}});
    });
    standin::route(s, "POST", "/api/launcher/login", [&w](const standin::Seen& q) {
        auto body = json::parse(q.body, nullptr, false);
        std::lock_guard l(w.m);
        // Erasing the challenge makes each one good for a single site login, e.g. challenge-3
        // after its join is accepted once and then answers 403.
        if (!body.is_object() || body.value("name", "") != w.player["name"] ||
            !w.challenges.erase(body.value("serverId", "")))
            return json_reply({{"error", "The session server does not know this join."}}, 403);
        w.site_token = "site-token-" + std::to_string(++w.issued);
        return json_reply({{"token", w.site_token}, {"player", w.player}});
    });
    standin::route(s, "DELETE", "/api/launcher/session", [&w](const standin::Seen& q) {
        std::lock_guard l(w.m);
        // Only the current site token signs out; any other bearer still gets an empty object.
        if (bearer(q) == w.site_token) w.site_token.clear();
        return json_reply(json::object());
    });
}

}  // namespace world
