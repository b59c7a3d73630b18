// `api` and `version_info` against a stand-in project site on 127.0.0.1.
#include <gtest/gtest.h>

#include "shell/site/commands.hpp"
#include "shell/site/site.hpp"
#include "standin/standin.hpp"
#include "support/closed_origin.hpp"
#include "support/status_edges.hpp"

using nlohmann::json;

namespace {

// The client is made with this user agent, and the tests expect every request to every site to
// carry it.
const std::string ua = "KaM-Launcher/0.1.27";

struct Site : ::testing::Test {
    std::shared_ptr<standin::Server> site = standin::start();
    Settings settings;
    Launcher st;
    void SetUp() override {
        settings.site_origin = standin::origin(*site);
        auto c = http::make_client({ua, standin::test_ca().cert_file});
        ASSERT_TRUE(c);
        st.client = *c;
    }
    void sign_in(std::string token) {
        // The session is read and written under its own mutex, so it is set here under that lock.
        std::lock_guard l(st.session.m);
        st.session.value = Session{std::move(token), "game", "uuid", "Player"};
    }
    Result<json> call(const std::string& method, const std::string& path, std::optional<json> body = std::nullopt) {
        return api(settings, st, method, path, body);
    }
};

// The away route redirects to a second site. Signed out, the redirect is followed and the second
// site logs one request with no token. Signed in, the site still logs the request, carrying the
// token, but the call fails instead of following. The site ends with 4 entries and the other with
// 1.
TEST_F(Site, TokenOnlyWhenSignedInAndOnlyOnTheSiteOrigin) {
    auto other = standin::start();
    standin::route_static(*site, "/api/launcher/me", {200, {}, "{}"});
    standin::route_static(*site, "/api/launcher/away", standin::redirect(standin::origin(*other) + "/api/launcher/me"));
    standin::route_static(*other, "/api/launcher/me", {200, {}, "{}"});

    ASSERT_TRUE(call("GET", "/api/launcher/me"));
    ASSERT_TRUE(call("GET", "/api/launcher/away"));  // no token: the redirect is followed
    sign_in("site-token-1");
    ASSERT_TRUE(call("GET", "/api/launcher/me"));
    // With the token, a redirect to another origin is a failure: neither the token nor the
    // request goes there.
    EXPECT_FALSE(call("GET", "/api/launcher/away"));

    auto seen = standin::log(*site);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].headers.count("authorization"), 0u);
    EXPECT_EQ(seen[1].headers.count("authorization"), 0u);
    EXPECT_EQ(seen[2].headers["authorization"], "Bearer site-token-1");
    EXPECT_EQ(seen[3].headers["authorization"], "Bearer site-token-1");
    auto away = standin::log(*other);
    ASSERT_EQ(away.size(), 1u);
    EXPECT_EQ(away[0].headers.count("authorization"), 0u);
    for (auto& q : seen) EXPECT_EQ(q.headers["user-agent"], ua);
    EXPECT_EQ(away[0].headers["user-agent"], ua);
}

// A 204 gives null and a non-JSON body gives the text as a string. A JSON body gives its value,
// with invalid UTF-8 turned into U+FFFD. An error status uses a string "error" member as the
// message, or else "HTTP <status>", and a 401 gets its own sign-in text.
TEST_F(Site, RepliesBecomeValuesOrMessages) {
    struct Case {
        int status;
        std::string body;
        std::optional<json> value;  // nothing: the call fails with `message`
        std::string message;
    } cases[] = {
        {204, "", json(nullptr), ""},
        {200, "OK", json("OK"), ""},
        {200, R"({"b":[1,2],"a":"x"})", json{{"a", "x"}, {"b", {1, 2}}}, ""},
        {201, "42", json(42), ""},
        {200, "\xff\xfe", json("\uFFFD\uFFFD"), ""},
        {400, R"({"error":"not_found"})", std::nullopt, "not_found"},
        {400, R"({"error":42})", std::nullopt, "HTTP 400"},
        {400, "<html><body>bad</body></html>", std::nullopt, "HTTP 400"},
        {401, R"({"error":"x"})", std::nullopt, "Session expired. Sign in again."},
        {403, R"(["error"])", std::nullopt, "HTTP 403"},
        {500, "{\"error\":\"bro\xffken\"}", std::nullopt, "bro\uFFFDken"},
        {502, "", std::nullopt, "HTTP 502"},
        // nested too deep to be written out again: the text itself
        {200, std::string(100000, '[') + std::string(100000, ']'),
         json(std::string(100000, '[') + std::string(100000, ']')), ""},
    };
    sign_in("t");
    for (auto& c : cases) {
        standin::route_static(*site, "/api/launcher/r", {c.status, {}, c.body});
        auto r = call("GET", "/api/launcher/r");
        if (c.value) {
            ASSERT_TRUE(r) << c.status << " " << c.body << ": " << r.error().message;
            EXPECT_EQ(*r, *c.value) << c.body;
        } else {
            ASSERT_FALSE(r) << c.status << " " << c.body;
            EXPECT_EQ(r.error().message, c.message) << c.body;
        }
    }
    // Even after the 401 row, the session is still set.
    EXPECT_TRUE(st.session.value.has_value());  // a 401 signs nobody out
}

// Every non-GET method is answered 204 under /api/launcher/. The PATCH body is sent compact with
// sorted keys. A null body and no body both send nothing and no content type, and a query string
// is logged apart from the path.
TEST_F(Site, MethodsBodiesAndQueriesGoThroughUnchanged) {
    for (auto* m : {"POST", "PUT", "PATCH", "DELETE"})
        standin::route(*site, m, "/api/launcher/*", [](const standin::Seen&) { return standin::Reply{204, {}, ""}; });
    standin::route_static(*site, "/api/launcher/leaderboard", {200, {}, "[]"});

    ASSERT_TRUE(call("DELETE", "/api/launcher/lobby/7"));
    ASSERT_TRUE(call("PATCH", "/api/launcher/me", json{{"z", 1}, {"a", true}}));
    ASSERT_TRUE(call("POST", "/api/launcher/queue", json(nullptr)));
    ASSERT_TRUE(call("POST", "/api/launcher/queue"));
    ASSERT_TRUE(call("GET", "/api/launcher/leaderboard?limit=100"));

    auto seen = standin::log(*site);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].method, "DELETE");
    EXPECT_EQ(seen[0].path, "/api/launcher/lobby/7");
    EXPECT_EQ(seen[1].method, "PATCH");
    EXPECT_EQ(seen[1].body, R"({"a":true,"z":1})");
    EXPECT_EQ(seen[1].headers["content-type"], "application/json");
    for (int i : {2, 3}) {
        EXPECT_TRUE(seen[i].body.empty());
        EXPECT_EQ(seen[i].headers.count("content-type"), 0u) << i;
    }
    EXPECT_EQ(seen[4].path, "/api/launcher/leaderboard");
    EXPECT_EQ(seen[4].query, "limit=100");
}

// Every row must fail before any request leaves. The rows include dot segments, plain, encoded and
// double-encoded; an encoded slash; a backslash, space, fragment or NUL; and any method other than
// GET on /api/p2p. The path is checked before the method.
TEST_F(Site, RefusedCallsSendNothing) {
    struct Case {
        std::string method, path, message;
    } cases[] = {
        {"GET", "/api/launcher/../x", "bad path"},
        {"GET", "/api/launcher/%2e%2e/x", "bad path"},
        {"GET", "/api/launcher/.%2E/x", "bad path"},
        {"GET", "/api/launcher/a%2fb", "bad path"},
        {"GET", "/api/launcher/%252e%252e/x", "bad path"},
        {"GET", "/api/launcher/a\\b", "bad path"},
        {"GET", "/api/launcher/a b", "bad path"},
        {"GET", "/api/launcher/me#frag", "bad path"},
        {"GET", std::string("/api/launcher/\0", 15), "bad path"},
        {"POST", "/api/p2p/list", "bad path"},
        {"get", "/api/p2p/list", "bad path"},
        {"GE T", "/api/other", "bad path"},  // the path is judged first
        {"GE T", "/api/launcher/me", "invalid HTTP method"},
        {"", "/api/launcher/me", "invalid HTTP method"},
        {"G\xc3\xa9T", "/api/launcher/me", "invalid HTTP method"},
    };
    sign_in("t");
    for (auto& c : cases) {
        auto r = call(c.method, c.path);
        ASSERT_FALSE(r) << c.method << " " << c.path;
        EXPECT_EQ(r.error().message, c.message) << c.method << " " << c.path;
    }
    EXPECT_TRUE(standin::log(*site).empty());
}

TEST_F(Site, PeerToPeerRoutes) {
    // Under /api/p2p/, GET is let through both for "list" and for an id-like segment, and each
    // call reaches the site.
    standin::route_static(*site, "/api/p2p/*", {200, {}, R"({"ok":1})"});
    EXPECT_TRUE(call("GET", "/api/p2p/list"));
    EXPECT_TRUE(call("GET", "/api/p2p/Ab3dE6g9"));
    EXPECT_EQ(standin::log(*site).size(), 2u);
}

// The site's certificate is not trusted, so the call fails before any request is logged. The error
// text must not be empty and must not contain the token.
TEST_F(Site, TransportFailuresGiveTheClientsText) {
    auto untrusted = standin::start({.trusted_ca = false});
    settings.site_origin = standin::origin(*untrusted);
    sign_in("secret-site-token");
    auto r = call("GET", "/api/launcher/me");
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().message.empty());
    EXPECT_EQ(r.error().message.find("secret-site-token"), std::string::npos);
    EXPECT_TRUE(standin::log(*untrusted).empty());
}

// A site that cannot be reached fails with the HTTP client's own words, address included.
TEST_F(Site, AnUnreachableSiteFailsWithTheHttpClientsText) {
    // One row uses an origin where nothing listens; the other uses a site with an untrusted
    // certificate. Both api and version_info must fail with the library's words and end with the
    // full URL in parentheses.
    auto untrusted = standin::start({.trusted_ca = false});
    const ClosedOrigin closed;
    const struct {
        std::string origin;
        std::string words;  // the library's, as it says them
    } rows[] = {
        {closed.origin(), "Couldn't connect to server"},
        {standin::origin(*untrusted), "SSL certificate problem"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.origin);
        settings.site_origin = row.origin;
        const std::pair<Result<json>, std::string> failed[] = {
            {call("GET", "/api/launcher/me"), row.origin + "/api/launcher/me"},
            {version_info(settings, st.client), row.origin + "/api/launcher/version"},
        };
        for (const auto& [r, url] : failed) {
            ASSERT_FALSE(r);
            EXPECT_NE(r.error().message.find(row.words), std::string::npos) << r.error().message;
            EXPECT_TRUE(r.error().message.ends_with(" (" + url + ")")) << r.error().message;
        }
    }
}

// version_info parses the JSON body and sends no authorization header even though the fixture has
// a client. A 503 gives the status text with the URL, and an HTML body gives a JSON "parse error".
TEST_F(Site, VersionInfo) {
    standin::route_static(*site, "/api/launcher/version", {200, {}, R"({"minecraft":"1.20.1","rankedEnabled":true})"});
    auto v = version_info(settings, st.client);
    ASSERT_TRUE(v) << v.error().message;
    EXPECT_EQ((*v)["minecraft"], "1.20.1");

    standin::route_static(*site, "/api/launcher/version", {503, {}, "{}"});
    EXPECT_EQ(version_info(settings, st.client).error().message,
              "HTTP status server error (503 Service Unavailable) for url (" + settings.site_origin +
                  "/api/launcher/version)");
    standin::route_static(*site, "/api/launcher/version", {200, {}, "<html>"});
    EXPECT_NE(version_info(settings, st.client).error().message.find("parse error"), std::string::npos);
    for (auto& q : standin::log(*site)) EXPECT_EQ(q.headers.count("authorization"), 0u);
}

// Only a client or server error status fails; any other final status gives its body.
TEST_F(Site, VersionInfoFailsOnClientAndServerErrorsOnly) {
    // Every edge status from status_edges is tried. A failing one must give exactly
    // http::status_error_text for the version URL; any other must return the parsed body.
    for (const auto& edge : status_edges::edges) {
        SCOPED_TRACE(edge.status);
        standin::route_static(*site, "/api/launcher/version", {edge.status, {}, R"({"minecraft":"1.20.1"})"});
        auto v = version_info(settings, st.client);
        if (edge.fails) {
            ASSERT_FALSE(v);
            EXPECT_EQ(v.error().message,
                      http::status_error_text(edge.status, settings.site_origin + "/api/launcher/version"));
        } else {
            ASSERT_TRUE(v) << v.error().message;
            EXPECT_EQ(*v, json({{"minecraft", "1.20.1"}}));
        }
    }
}

}  // namespace
