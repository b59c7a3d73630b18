// The token chain, resume and logout against stand-ins for every host and a real keyring.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "auth/commands.hpp"
#include "auth/requests.hpp"
#include "auth/saved_sign_in.hpp"
#include "auth/sign_in_url.hpp"
#include "auth/token_chain.hpp"
#include "integration/auth_chain.hpp"
#include "support/closed_origin.hpp"

namespace {

using nlohmann::json;
using standin::Reply;

// Session that each failure path must leave in place; its four texts differ from those Chain's
// replies produce, so same() can tell an untouched Session from a replaced one.
const Session earlier{"old-site", "old-game", "old-uuid", "Alex"};

// Returns snapshot's optional by value, so a test compares its own copy of the shared session
// rather than the field that logout or a sign-in thread may change.
std::optional<Session> session_of(Launcher& st) {
    return snapshot(st.session);
}

// True only when a Session is present and all four fields match; an empty optional never matches,
// so the check also fails when a failure cleared the session.
bool same(const std::optional<Session>& a, const Session& b) {
    return a && a->site_token == b.site_token && a->game_token == b.game_token && a->player_uuid == b.player_uuid &&
           a->player_name == b.player_name;
}

// Walks the request log from the newest entry backwards and returns the latest request to path, or
// nullopt if the host never saw one; tests that run a step more than once on one Chain read the
// most recent attempt.
std::optional<standin::Seen> last(const std::vector<standin::Seen>& seen, const std::string& path) {
    for (auto it = seen.rbegin(); it != seen.rend(); ++it)
        if (it->path == path) return *it;
    return std::nullopt;
}

// Takes the start mark from sign_in_begins right before finish_login, so no logout can fall
// between them; the sign-out test calls finish_login itself when it needs that gap.
Result<json> finish(Chain& c, const json& reply) {
    return finish_login(c.settings, c.st, reply, auth::sign_in_begins(c.st));
}

// Fixture that calls auth::forget before every test, so a refresh token saved by one test can't
// satisfy another test's expectations; c is a fresh Chain for each test.
class TokenChain : public ::testing::Test {
protected:
    void SetUp() override { auth::forget(); }
    Chain c;
};

// A service that cannot be reached fails the sign-in with the HTTP client's own words.
TEST_F(TokenChain, ServicesThatCannotBeReachedFailWithTheHttpClientsText) {
    // nobody gives an origin where nothing answers; each row points one host setting at it, and
    // the error must end with the failing URL in brackets.
    const ClosedOrigin nobody;
    const std::string closed = nobody.origin();
    struct Row {
        std::function<void(Settings&)> stop;
        std::string url;
    };
    const Row rows[] = {
        {[&](Settings& s) { s.xbl_origin = closed; }, closed + "/user/authenticate"},
        {[&](Settings& s) { s.site_origin = closed; }, closed + "/api/p2p/challenge"},
    };
    // Each row builds its own Chain, so one row's broken setting doesn't carry into the next.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        Chain chain;
        row.stop(chain.settings);
        auto r = finish(chain, Chain::token_reply());
        ASSERT_FALSE(r);
        // The HTTP client's connect-failure wording must appear, and ends_with checks the URL is
        // appended as " (url)".
        EXPECT_NE(r.error().message.find("Couldn't connect to server"), std::string::npos) << r.error().message;
        EXPECT_TRUE(r.error().message.ends_with(" (" + row.url + ")")) << r.error().message;
    }
}

TEST_F(TokenChain, SendsTheGoldenRequestsAndInstallsTheSession) {
    // The value returned is the site login reply's player member, compared whole.
    auto player = finish(c, Chain::token_reply());
    ASSERT_TRUE(player) << player.error().message;
    EXPECT_EQ(*player, Chain::site_login_reply()["player"]);  // as the site sent it, extra members too

    auto user = last(standin::log(*c.xbl), "/user/authenticate");
    ASSERT_TRUE(user);
    // Bodies are compared as exact strings, so member order and spacing are fixed by this test,
    // not only the JSON value; RpsTicket is "d=" followed by the access token.
    EXPECT_EQ(user->body, R"({"Properties":{"AuthMethod":"RPS","RpsTicket":"d=ms-access","SiteName":"127.0.0.1"},)"
                          R"("RelyingParty":"http://auth.xboxlive.com","TokenType":"JWT"})");
    EXPECT_EQ(user->headers.at("accept"), "application/json");
    EXPECT_EQ(user->headers.at("content-type"), "application/json");
    EXPECT_EQ(user->headers.at("user-agent"), "KaM-Launcher/0.1.27");

    auto xsts = last(standin::log(*c.xsts), "/xsts/authorize");
    ASSERT_TRUE(xsts);
    // UserTokens carries the token from the user-token reply.
    EXPECT_EQ(xsts->body, R"({"Properties":{"SandboxId":"RETAIL","UserTokens":["user-token"]},)"
                          R"("RelyingParty":"rp://127.0.0.1/","TokenType":"JWT"})");

    auto game_seen = standin::log(*c.game);
    auto login_with_xbox = last(game_seen, "/authentication/login_with_xbox");
    ASSERT_TRUE(login_with_xbox);
    // The text after "x=" comes from the user-token reply's xui claim and is empty when xui is
    // empty, as the next test shows; the XSTS token follows the semicolon.
    EXPECT_EQ(login_with_xbox->body, R"({"identityToken":"XBL3.0 x=hash7;xsts-token"})");
    auto profile = last(game_seen, "/minecraft/profile");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->method, "GET");
    EXPECT_EQ(profile->headers.at("authorization"), "Bearer game-token");

    auto join = last(standin::log(*c.session), "/session/minecraft/join");
    ASSERT_TRUE(join);
    // The join sends the game token, the profile id from the profile reply and the serverId from
    // the challenge; the same srv-1 appears in the site login.
    EXPECT_EQ(join->body, R"({"accessToken":"game-token","selectedProfile":"profile-id","serverId":"srv-1"})");

    auto site_seen = standin::log(*c.site);
    auto challenge = last(site_seen, "/api/p2p/challenge");
    ASSERT_TRUE(challenge);
    // The challenge post goes with an empty body and without an authorization header.
    EXPECT_EQ(challenge->body, "");
    EXPECT_FALSE(challenge->headers.contains("authorization"));
    auto site_login = last(site_seen, "/api/launcher/login");
    ASSERT_TRUE(site_login);
    // The site login names the player from the Minecraft profile, repeats the challenge's serverId
    // and carries no bearer token.
    EXPECT_EQ(site_login->body, R"({"name":"Steve","serverId":"srv-1"})");
    EXPECT_FALSE(site_login->headers.contains("authorization"));

    // The Session is installed only at the end, with the site token from the site login and the
    // game token from the game service.
    EXPECT_TRUE(same(session_of(c.st), Session{"site-token", "game-token", "player-uuid", "Steve"}));
    // The refresh token of the token reply is what gets saved.
    EXPECT_EQ(auth::saved_refresh(), "ms-refresh");
}

// A missing user token, an empty xui array, no server id and a site login without token or
// player still send every request, with empty parts, and end in a Session of empty texts.
TEST_F(TokenChain, MissingMembersReadAsEmpty) {
    // Every host answers with the members that the default replies carry left out.
    Chain::answer(*c.xbl, "POST", "/user/authenticate", Chain::json_reply(200, json::object()));
    Chain::answer(*c.xsts, "POST", "/xsts/authorize",
                  Chain::json_reply(200, {{"Token", "xsts-token"}, {"DisplayClaims", {{"xui", json::array()}}}}));
    Chain::answer(*c.game, "GET", "/minecraft/profile", Chain::json_reply(200, {{"name", "Steve"}}));
    Chain::answer(*c.site, "POST", "/api/p2p/challenge", Chain::json_reply(200, json::object()));
    Chain::answer(*c.site, "POST", "/api/launcher/login", Chain::json_reply(200, json::object()));
    ASSERT_TRUE(auth::save_refresh("kept"));

    // A refresh_token that is a number isn't saved, so the entry "kept" saved above survives.
    auto player = finish(c, {{"refresh_token", 17}});  // no access token, a refresh token that is no text
    ASSERT_TRUE(player) << player.error().message;
    // The site login answered {}, so the player comes back as JSON null.
    EXPECT_EQ(*player, nullptr);
    // With no access token the ticket is "d=" with nothing after it.
    EXPECT_EQ(last(standin::log(*c.xbl), "/user/authenticate")->body.find(R"("RpsTicket":"d=")") != std::string::npos,
              true);
    // With no Token in the user-token reply, UserTokens holds null, not an empty text.
    EXPECT_EQ(last(standin::log(*c.xsts), "/xsts/authorize")->body.find(R"("UserTokens":[null])") != std::string::npos,
              true);
    EXPECT_EQ(last(standin::log(*c.game), "/authentication/login_with_xbox")->body,
              R"({"identityToken":"XBL3.0 x=;xsts-token"})");
    // No profile id gives selectedProfile null, and a challenge without serverId gives an empty
    // serverId.
    EXPECT_EQ(last(standin::log(*c.session), "/session/minecraft/join")->body,
              R"({"accessToken":"game-token","selectedProfile":null,"serverId":""})");
    // Missing site token, uuid and name become empty texts; only the game token comes from Chain's
    // default login reply.
    EXPECT_TRUE(same(session_of(c.st), Session{"", "game-token", "", ""}));
    EXPECT_EQ(auth::saved_refresh(), "kept");
}

// arrange overrides one step's reply; message builds the expected error from the same Chain,
// because some messages contain that server's origin.
struct FailureRow {
    const char* what;
    std::function<void(Chain&)> arrange;
    std::function<std::string(const Chain&)> message;
};

// Full URL of path on that server, the form the fallback messages print.
std::string url_of(const standin::Server& s, const char* path) {
    return standin::origin(s) + path;
}

const FailureRow failure_rows[] = {
    {"child account",
     [](Chain& c) {
         // A recognized XErr is turned into a fixed message instead of the raw reply.
         Chain::answer(*c.xbl, "POST", "/user/authenticate", Chain::json_reply(401, {{"XErr", 2148916238u}}));
     },
     [](const Chain&) { return std::string(auth::child_account_message); }},
    {"no Xbox profile",
     [](Chain& c) {
         Chain::answer(*c.xsts, "POST", "/xsts/authorize",
                       Chain::json_reply(401, {{"XErr", 2148916233u}, {"Message", ""}}));
     },
     [](const Chain&) { return std::string(auth::no_xbox_profile_message); }},
    {"XErr as a negative number",
     [](Chain& c) {
         // An XErr that is negative, or sent as text, isn't recognized, so the message falls back
         // to URL, status line and the compact body.
         Chain::answer(*c.xsts, "POST", "/xsts/authorize", Chain::json_reply(401, {{"XErr", -2146051063}}));
     },
     [](const Chain& c) {
         return url_of(*c.xsts, "/xsts/authorize") + R"( failed (401 Unauthorized) {"XErr":-2146051063})";
     }},
    {"XErr as a text",
     [](Chain& c) {
         Chain::answer(*c.xsts, "POST", "/xsts/authorize", Chain::json_reply(401, {{"XErr", "2148916233"}}));
     },
     [](const Chain& c) {
         return url_of(*c.xsts, "/xsts/authorize") + R"( failed (401 Unauthorized) {"XErr":"2148916233"})";
     }},
    {"500 with an empty body",
     [](Chain& c) { Chain::answer(*c.game, "POST", "/authentication/login_with_xbox", Chain::raw(500)); },
     [](const Chain& c) {
         // An empty 500 body shows as null in the fallback text.
         return url_of(*c.game, "/authentication/login_with_xbox") + " failed (500 Internal Server Error) null";
     }},
    {"no game token",
     [](Chain& c) {
         // An access_token that is a number counts as missing.
         Chain::answer(*c.game, "POST", "/authentication/login_with_xbox",
                       Chain::json_reply(200, {{"access_token", 5}}));
     },
     [](const Chain&) { return std::string("no Minecraft token"); }},
    {"profile 404",
     [](Chain& c) {
         // A 404 from the profile gets the ownership message; other profile statuses use
         // http::status_error_text.
         Chain::answer(*c.game, "GET", "/minecraft/profile", Chain::json_reply(404, {{"error", "NOT_FOUND"}}));
     },
     [](const Chain&) { return std::string("This Microsoft account doesn't own Minecraft."); }},
    {"profile 500", [](Chain& c) { Chain::answer(*c.game, "GET", "/minecraft/profile", Chain::raw(500, "oops")); },
     [](const Chain& c) { return http::status_error_text(500, url_of(*c.game, "/minecraft/profile")); }},
    {"profile without name",
     [](Chain& c) {
         // With no name in the profile the chain stops, though the join has already gone out.
         Chain::answer(*c.game, "GET", "/minecraft/profile", Chain::json_reply(200, {{"id", "profile-id"}}));
     },
     [](const Chain&) { return std::string("no Minecraft profile"); }},
    {"join refused",
     [](Chain& c) {
         Chain::answer(*c.session, "POST", "/session/minecraft/join",
                       Chain::json_reply(403, {{"error", "ForbiddenOperationException"}}));
     },
     [](const Chain& c) {
         return url_of(*c.session, "/session/minecraft/join") +
                R"( failed (403 Forbidden) {"error":"ForbiddenOperationException"})";
     }},
    {"challenge 503", [](Chain& c) { Chain::answer(*c.site, "POST", "/api/p2p/challenge", Chain::raw(503)); },
     [](const Chain& c) { return http::status_error_text(503, url_of(*c.site, "/api/p2p/challenge")); }},
    {"site 403",
     [](Chain& c) {
         // The site failure names only the status, so the body's token never shows up in the
         // message.
         Chain::answer(*c.site, "POST", "/api/launcher/login", Chain::json_reply(403, {{"token", "x"}}));
     },
     [](const Chain&) { return std::string("website login failed (403 Forbidden)"); }},
};

// Every failure keeps the earlier Session, keeps the new refresh token and leaks no token.
TEST_F(TokenChain, FailureTable) {
    // Each row gets a fresh Chain; the earlier Session is set after arranging so the row starts
    // signed in.
    for (const auto& row : failure_rows) {
        SCOPED_TRACE(row.what);
        Chain fresh;
        row.arrange(fresh);
        fresh.st.session.value = earlier;
        // The refresh token differs for each row, so the check below proves this run saved its own
        // token even though the chain failed later.
        auto r = finish(fresh, Chain::token_reply("ms-refresh-" + std::string(row.what)));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, row.message(fresh));
        // leaks scans the message for any token the Chain hands out.
        EXPECT_FALSE(Chain::leaks(r.error().message)) << r.error().message;
        EXPECT_TRUE(same(session_of(fresh.st), earlier));
        EXPECT_EQ(auth::saved_refresh(), "ms-refresh-" + std::string(row.what));
    }
}

// Every post of the chain carries a secret in its body (a refresh token, a ticket, a token,
// the joined challenge): a 307 or 308 to another origin fails the step, and the other origin
// never sees it.
TEST_F(TokenChain, SecretBodiesNeverFollowARedirectElsewhere) {
    // thief answers any POST with a token, so a followed redirect would look like success; its
    // empty log shows it was never reached.
    auto thief = standin::start();
    standin::route(*thief, "POST", "/*", [](const standin::Seen&) { return Chain::json_reply(200, {{"Token", "t"}}); });
    struct Row {
        const char* what;
        // Pointer to member that picks which of Chain's hosts sends the redirect in each row.
        std::shared_ptr<standin::Server> Chain::*server;
        const char* path;
        int status;
    } rows[] = {
        {"token request", &Chain::msa, "/oauth20_token.srf", 307},
        {"user token", &Chain::xbl, "/user/authenticate", 308},
        {"game token", &Chain::game, "/authentication/login_with_xbox", 307},
        {"join", &Chain::session, "/session/minecraft/join", 307},
        {"site login", &Chain::site, "/api/launcher/login", 308},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Chain fresh;
        Chain::answer(*(fresh.*row.server), "POST", row.path,
                      standin::redirect(standin::origin(*thief) + row.path, row.status));
        standin::clear_log(*thief);
        // The token request sits before finish, which starts from a reply already in hand, so that
        // row goes through auth::refresh and reads its reply member.
        auto r = row.server == &Chain::msa ? auth::refresh(fresh.st.client, fresh.settings, "ms-refresh").reply
                                           : finish(fresh, Chain::token_reply());
        ASSERT_FALSE(r);
        // The step's error must say the redirect led to another origin.
        EXPECT_NE(r.error().message.find("another origin"), std::string::npos) << r.error().message;
        EXPECT_TRUE(standin::log(*thief).empty());
        // A stopped step installs no Session; fresh starts without one.
        EXPECT_FALSE(fresh.st.session.value.has_value());
    }
}

// The profile's name is checked after the join and before the site login: join is logged, site
// login isn't.
TEST_F(TokenChain, AProfileWithoutNameStillJoinsFirst) {
    Chain::answer(*c.game, "GET", "/minecraft/profile", Chain::json_reply(200, {{"id", "profile-id"}}));
    ASSERT_FALSE(finish(c, Chain::token_reply()));
    EXPECT_TRUE(last(standin::log(*c.session), "/session/minecraft/join"));
    EXPECT_FALSE(last(standin::log(*c.site), "/api/launcher/login"));
}

TEST_F(TokenChain, ASuccessThenAFailingSignInKeepsTheFirstSession) {
    // The second run fails at the site login; the first Session stays, but the saved token is
    // already replaced by "second", since it is saved before the site step.
    ASSERT_TRUE(finish(c, Chain::token_reply("first")));
    Chain::answer(*c.site, "POST", "/api/launcher/login", Chain::raw(500));
    auto second = finish(c, Chain::token_reply("second"));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, "website login failed (500 Internal Server Error)");
    EXPECT_TRUE(same(session_of(c.st), Session{"site-token", "game-token", "player-uuid", "Steve"}));
    EXPECT_EQ(auth::saved_refresh(), "second");
}

struct TokenRow {
    const char* what;
    Reply reply;
    Result<json> expected;
};

TEST_F(TokenChain, TokenRequestTable) {
    // expected holds either the token reply as JSON or the error built by fail.
    const TokenRow rows[] = {
        {"error with description",
         Chain::json_reply(400, {{"error", "invalid_grant"}, {"error_description", "The code has expired."}}),
         fail("The code has expired.")},
        {"error without description", Chain::json_reply(400, {{"error", "invalid_grant"}}),
         fail("Microsoft sign-in failed")},
        {"an empty description is the message", Chain::json_reply(400, {{"error", "x"}, {"error_description", ""}}),
         fail("")},
        {"a description that is no text counts as absent",
         Chain::json_reply(400, {{"error", "x"}, {"error_description", 42}}), fail("Microsoft sign-in failed")},
        {"500 without error is a token reply", Chain::json_reply(500, {{"access_token", "a2"}}),
         json{{"access_token", "a2"}}},
        {"400 without error is a token reply", Chain::json_reply(400, {{"access_token", "a2"}}),
         json{{"access_token", "a2"}}},
        {"429 without JSON fails with the client's text", Chain::raw(429, "slow down"),
         std::unexpected(
             http::json_body(http::Response{.status = 429, .headers = {}, .body = "slow down", .url = {}}).error())},
        {"an error that is no text counts as absent", Chain::json_reply(200, {{"error", 3}}), json{{"error", 3}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Rows run on the same c, each replacing the token service's answer.
        Chain::answer(*c.msa, "POST", "/oauth20_token.srf", row.reply);
        auto r = auth::exchange(c.st.client, c.settings, "the code");
        ASSERT_EQ(r.has_value(), row.expected.has_value());
        if (r) EXPECT_EQ(*r, *row.expected);
        else EXPECT_EQ(r.error().message, row.expected.error().message);
    }
    // A 200 whose body isn't JSON fails; only that the message isn't empty is checked.
    Chain::answer(*c.msa, "POST", "/oauth20_token.srf", Chain::raw(200, "<html>"));
    auto bad = auth::exchange(c.st.client, c.settings, "the code");
    ASSERT_FALSE(bad);
    EXPECT_FALSE(bad.error().message.empty());
}

TEST_F(TokenChain, TokenRequestsSendTheGoldenForms) {
    // Code and token hold a space, slash and plus: the form turns a space into +, / into %2F and +
    // into %2B.
    ASSERT_TRUE(auth::exchange(c.st.client, c.settings, "M.C1 /+x"));
    ASSERT_TRUE(auth::refresh(c.st.client, c.settings, "R+1/").reply);
    auto seen = standin::log(*c.msa);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].headers.at("content-type"), "application/x-www-form-urlencoded");
    // Fields go in a fixed order; redirect_uri is the msa origin plus /oauth20_desktop.srf,
    // encoded by auth::urlencode.
    EXPECT_EQ(seen[0].body, "client_id=00000000402b5328&code=M.C1+%2F%2Bx&grant_type=authorization_code&redirect_uri=" +
                                auth::urlencode(c.settings.msa_origin + "/oauth20_desktop.srf"));
    EXPECT_EQ(seen[1].body, "client_id=00000000402b5328&refresh_token=R%2B1%2F&grant_type=refresh_token");
}

// resume and logout

TEST_F(TokenChain, ResumeWithNoEntryAnswersNullWithoutARequest) {
    // With no saved entry resume succeeds with null, and none of the hosts logs a request.
    auto r = resume(c.settings, c.st);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, nullptr);
    for (auto* s : {&c.msa, &c.xbl, &c.site}) EXPECT_TRUE(standin::log(**s).empty());
}

TEST_F(TokenChain, ResumeRotatesTheSavedToken) {
    // resume sends saved-1 in a refresh form, runs the chain and replaces the entry with the new
    // refresh token from the token reply.
    ASSERT_TRUE(auth::save_refresh("saved-1"));
    auto r = resume(c.settings, c.st);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ((*r)["name"], "Steve");
    EXPECT_EQ(standin::log(*c.msa).at(0).body,
              "client_id=00000000402b5328&refresh_token=saved-1&grant_type=refresh_token");
    EXPECT_EQ(auth::saved_refresh(), "ms-refresh-new");
}

// Only the token service's refusal (a 400 or 401 naming an OAuth error) drops the saved sign-in;
// a start without network, a busy service, one that is down, or a redirect that would resend
// the form as a GET without it keeps it for the next start.
// Either way this start answers null, and the chain goes no further.
TEST_F(TokenChain, ResumeDropsTheSavedSignInOnlyWhenTheTokenIsRefused) {
    // other refuses both GET and POST, so a redirect followed to it by either method would show in
    // its log and would drop the entry.
    auto other = standin::start();
    const auto refusal = Chain::json_reply(400, {{"error", "invalid_grant"}, {"error_description", "revoked"}});
    Chain::answer(*other, "GET", "/oauth20_token.srf", refusal);
    Chain::answer(*other, "POST", "/oauth20_token.srf", refusal);
    const auto elsewhere = standin::origin(*other);
    struct Row {
        const char* what;
        Reply reply;
        bool offline;  // nothing listens at the token service
        bool kept;
    };
    const Row rows[] = {
        {"OAuth error", Chain::json_reply(400, {{"error", "invalid_grant"}, {"error_description", "revoked"}}), false,
         false},
        {"OAuth error in a 401", Chain::json_reply(401, {{"error", "invalid_grant"}}), false, false},
        {"401 without JSON", Chain::raw(401, "unauthorized"), false, true},
        {"rate limited", Chain::raw(429, "slow down"), false, true},
        {"OAuth error in a 429", Chain::json_reply(429, {{"error", "temporarily_unavailable"}}), false, true},
        {"request timeout", Chain::json_reply(408, {{"error", "timeout"}}), false, true},
        {"not JSON", Chain::raw(502, "bad gateway"), false, true},
        {"OAuth error in a 503", Chain::json_reply(503, {{"error", "temporarily_unavailable"}}), false, true},
        {"connection dropped", Chain::raw(200, std::string(4096, ' ') + "{}", {}, standin::Fault::drop_mid_body), false,
         true},
        {"no network", Chain::raw(200), true, true},
        // The refusal comes from another origin, which the refresh token never reaches.
        {"302 to another origin that refuses", standin::redirect(elsewhere + "/oauth20_token.srf", 302), false, true},
        {"303 to another origin that refuses", standin::redirect(elsewhere + "/oauth20_token.srf", 303), false, true},
        // Followed, these would send the token service a GET without the form, which it refuses.
        {"301 to the same origin", standin::redirect("/oauth20_token.srf", 301), false, true},
        {"302 to the same origin", standin::redirect("/oauth20_token.srf", 302), false, true},
        {"303 to the same origin", standin::redirect("/oauth20_token.srf", 303), false, true},
    };
    // A GET to the token service is refused with invalid_request, so a same-origin redirect
    // followed as a GET would look like a refusal; the loop checks no GET is logged.
    Chain::answer(*c.msa, "GET", "/oauth20_token.srf", Chain::json_reply(400, {{"error", "invalid_request"}}));
    const auto msa_origin = c.settings.msa_origin;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Rows that drop the entry delete saved-1, so each row saves it again.
        ASSERT_TRUE(auth::save_refresh("saved-1"));
        Chain::answer(*c.msa, "POST", "/oauth20_token.srf", row.reply);
        c.settings.msa_origin = row.offline ? "https://127.0.0.1:1" : msa_origin;
        standin::clear_log(*c.msa);
        auto r = resume(c.settings, c.st);
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, nullptr);
        // Kept rows still hold saved-1; only the two OAuth refusals in a 400 or 401 leave no
        // entry.
        EXPECT_EQ(auth::saved_refresh(), row.kept ? std::optional<std::string>("saved-1") : std::nullopt);
        // A null resume stops before the user-token request, so xbl never sees one in any row.
        EXPECT_TRUE(standin::log(*c.xbl).empty());
        EXPECT_TRUE(standin::log(*other).empty());
        for (const auto& q : standin::log(*c.msa)) EXPECT_EQ(q.method, "POST") << "the token request went as a GET";
    }
}

// A reply with neither an OAuth error nor tokens goes on to the sign-in, whatever its status:
// the user-token request goes out with an empty ticket, and the saved token stays as it was.
TEST_F(TokenChain, ResumeTakesAReplyWithoutAnErrorAsTheTokenReply) {
    // The token service answers {} with each of these statuses.
    for (int status : {400, 401, 500}) {
        SCOPED_TRACE(status);
        ASSERT_TRUE(auth::save_refresh("saved-1"));
        standin::clear_log(*c.xbl);
        Chain::answer(*c.msa, "POST", "/oauth20_token.srf", Chain::json_reply(status, json::object()));
        (void)resume(c.settings, c.st);
        auto user = last(standin::log(*c.xbl), "/user/authenticate");
        ASSERT_TRUE(user) << "no user-token request";
        // With no access token the ticket is "d=" with nothing after it.
        EXPECT_EQ(json::parse(user->body)["Properties"]["RpsTicket"], "d=");
        // An empty reply has no refresh_token, so saved-1 stays.
        EXPECT_EQ(auth::saved_refresh(), "saved-1");
    }
}

TEST_F(TokenChain, ResumeWhoseSiteLoginFailsKeepsTheNewToken) {
    ASSERT_TRUE(auth::save_refresh("saved-1"));
    // The refresh succeeds and its new token is saved before the site login fails.
    Chain::answer(*c.site, "POST", "/api/launcher/login", Chain::json_reply(403, json::object()));
    auto r = resume(c.settings, c.st);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "website login failed (403 Forbidden)");
    EXPECT_EQ(auth::saved_refresh(), "ms-refresh-new");
}

TEST_F(TokenChain, LogoutEndsTheSiteSessionAndForgets) {
    ASSERT_TRUE(finish(c, Chain::token_reply()));
    // logout sends a DELETE with the site token, clears the Session and removes the saved entry.
    logout(c.settings, c.st);
    EXPECT_FALSE(session_of(c.st));
    EXPECT_EQ(auth::saved_refresh(), std::nullopt);
    auto end = last(standin::log(*c.site), "/api/launcher/session");
    ASSERT_TRUE(end);
    EXPECT_EQ(end->method, "DELETE");
    EXPECT_EQ(end->headers.at("authorization"), "Bearer site-token");

    // Signed out already: the entry is deleted all the same, nothing is sent.
    standin::clear_log(*c.site);
    // With no Session there is no site token to send, yet the saved entry is still removed.
    ASSERT_TRUE(auth::save_refresh("again"));
    logout(c.settings, c.st);
    EXPECT_TRUE(standin::log(*c.site).empty());
    EXPECT_EQ(auth::saved_refresh(), std::nullopt);
}

TEST_F(TokenChain, LogoutWithTheSiteUnreachableStillSignsOut) {
    // Port 1 has nothing listening; the failed DELETE doesn't keep logout from clearing the
    // Session.
    c.settings.site_origin = "https://127.0.0.1:1";
    c.st.session.value = earlier;
    logout(c.settings, c.st);
    EXPECT_FALSE(session_of(c.st));
}

// A sign-out while a sign-in is still running is not undone by it.
TEST_F(TokenChain, ASignOutDuringASignInIsNotUndone) {
    // The sign-out lands while the site login is in flight (after the token was saved).
    Chain::answer(*c.site, "POST", "/api/launcher/login",
                  Chain::raw(200, Chain::site_login_reply().dump(), std::chrono::milliseconds(1500)));
    // Written by the sign-in thread and read only after join().
    Result<json> late;
    std::thread sign_in([&] { late = finish(c, Chain::token_reply()); });
    // Waits until the site has logged the login, so the chain is blocked on the reply delayed by
    // 1500 ms when logout runs.
    while (!last(standin::log(*c.site), "/api/launcher/login"))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    logout(c.settings, c.st);
    sign_in.join();
    ASSERT_FALSE(late);
    // The sign-in notices the logout after its start and fails, installing no Session and leaving
    // no saved entry.
    EXPECT_EQ(late.error().message, "Sign-in cancelled.");
    EXPECT_FALSE(session_of(c.st));
    EXPECT_EQ(auth::saved_refresh(), std::nullopt);

    // The sign-out lands before the sign-in saves its token.
    auto began = auth::sign_in_begins(c.st);
    logout(c.settings, c.st);
    auto r = finish_login(c.settings, c.st, Chain::token_reply("late"), began);
    ASSERT_FALSE(r);
    EXPECT_EQ(auth::saved_refresh(), std::nullopt);
    EXPECT_FALSE(session_of(c.st));

    // A sign-in that begins after the sign-out works as usual.
    EXPECT_TRUE(finish(c, Chain::token_reply()));
    EXPECT_TRUE(session_of(c.st));
}

}  // namespace
