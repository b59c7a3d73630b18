/*
 * Carries a Microsoft token reply through to a signed-in player. Xbox Live's user token feeds the
 * XSTS request, whose reply gives the identity token for the game services. The game token then
 * joins the site's challenge at the session server, and the site's login gives the player. The
 * caller takes sign_in_begins before starting the sign-in and passes that count to finish_login as
 * `began`. finish_login compares it with the current count, under a lock, before saving the
 * refresh token and again before replacing the Session, so a sign-out in between stores nothing.
 */
#include "auth/token_chain.hpp"

#include <mutex>

#include "auth/requests.hpp"
#include "shell/core/json_text.hpp"
#include "auth/saved_sign_in.hpp"

namespace auth {
namespace {

using nlohmann::json;

// "https://host:port" -> "host".
std::string host_of(const std::string& origin) {
    auto start = origin.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    auto end = origin.find_first_of(":/", start);
    return origin.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Identifies Xbox Live authentication itself; not a place any request goes to.
constexpr const char* xbl_relying_party = "http://auth.xboxlive.com";

// Returned by finish_login when the sign-out count moved after `began`.
const char* signed_out_message = "Sign-in cancelled.";

}  // namespace

// RpsTicket carries the access token behind a "d=" prefix. SiteName is only the host of the Xbox
// Live origin, without scheme or port.
json user_token_body(const Settings& settings, const std::string& ms_access_token) {
    return {
        {"Properties",
         {{"AuthMethod", "RPS"}, {"RpsTicket", "d=" + ms_access_token}, {"SiteName", host_of(settings.xbl_origin)}}},
        {"RelyingParty", xbl_relying_party},
        {"TokenType", "JWT"}};
}

json xsts_body(const Settings& settings, const json& user_token_reply) {
    // A reply without "Token" still yields a body, with null as the single entry of UserTokens.
    json user_token = user_token_reply.is_object() && user_token_reply.contains("Token") ? user_token_reply["Token"]
                                                                                         : json();
    return {{"Properties", {{"SandboxId", "RETAIL"}, {"UserTokens", json::array({user_token})}}},
            {"RelyingParty", "rp://" + host_of(settings.game_services_origin) + "/"},
            {"TokenType", "JWT"}};
}

std::string identity_token(const json& xsts_reply) {
    // uhs stays empty unless DisplayClaims.xui is a non-empty array; only its first entry is read.
    std::string uhs;
    if (xsts_reply.is_object() && xsts_reply.contains("DisplayClaims")) {
        const json& claims = xsts_reply["DisplayClaims"];
        if (claims.is_object() && claims.contains("xui") && claims["xui"].is_array() && !claims["xui"].empty())
            uhs = json_text(claims["xui"][0], "uhs");
    }
    return "XBL3.0 x=" + uhs + ";" + json_text(xsts_reply, "Token");
}

Result<std::string> minecraft_token(const Settings& settings, const http::Client& client,
                                    const std::string& ms_access_token) {
    // The three posts run in this order because each body is built from the previous reply; TRY
    // returns the first failure and skips the rest.
    auto user = TRY(
        post(client, settings.xbl_origin + "/user/authenticate", user_token_body(settings, ms_access_token)));
    auto xsts = TRY(post(client, settings.xsts_origin + "/xsts/authorize", xsts_body(settings, user)));
    auto game = TRY(post(client, settings.game_services_origin + "/authentication/login_with_xbox",
                         {{"identityToken", identity_token(xsts)}}));
    // Every step above may succeed and still end here when the reply lacks a string access_token.
    if (!game.is_object() || !game.contains("access_token") || !game["access_token"].is_string())
        return fail("no Minecraft token");
    return game["access_token"].get<std::string>();
}

Result<std::string> mojang_join(const Settings& settings, const http::Client& client, const std::string& game_token,
                                const std::string& server_id) {
    http::Request profile_request;
    profile_request.url = settings.game_services_origin + "/minecraft/profile";
    profile_request.headers.push_back({"authorization", "Bearer " + game_token, true});
    auto reply = TRY(http::send(client, profile_request));
    // 404 is tested before the general error check, so it gets the ownership message instead of
    // the generic status text.
    if (reply.status == 404) return fail("This Microsoft account doesn't own Minecraft.");
    if (http::is_error_status(reply.status)) return fail(http::status_error_text(reply.status, profile_request.url));
    auto profile = TRY(http::json_body(reply));

    // A profile without "id" sends null as selectedProfile; the join is still attempted.
    json id = profile.is_object() && profile.contains("id") ? profile["id"] : json();
    TRY(post(client, settings.session_server_origin + "/session/minecraft/join",
             {{"accessToken", game_token}, {"selectedProfile", id}, {"serverId", server_id}}));

    // The name is checked only after the join succeeded.
    if (!profile.is_object() || !profile.contains("name") || !profile["name"].is_string())
        return fail("no Minecraft profile");
    return profile["name"].get<std::string>();
}

std::uint64_t sign_in_begins(Launcher& st) {
    return st.sign_outs.count.load();
}

}  // namespace auth

Result<nlohmann::json> finish_login(const Settings& settings, Launcher& st, const nlohmann::json& token_reply,
                                    std::uint64_t began) {
    const http::Client& client = st.client;
    // A reply without a string refresh_token saves nothing and goes straight on to the chain.
    if (token_reply.is_object() && token_reply.contains("refresh_token") && token_reply["refresh_token"].is_string()) {
        std::lock_guard order(st.sign_outs.m);
        // The comparison and the save both happen while st.sign_outs.m is held.
        if (st.sign_outs.count.load() != began) return fail(auth::signed_out_message);
        TRY(auth::save_refresh(token_reply["refresh_token"].get<std::string>()));
    }

    auto game_token = TRY(auth::minecraft_token(settings, client, json_text(token_reply, "access_token")));

    http::Request challenge_request;
    challenge_request.method = "POST";
    challenge_request.url = settings.site_origin + "/api/p2p/challenge";
    challenge_request.body = std::string();  // empty, so that a length is sent
    auto challenge_reply = TRY(http::send(client, challenge_request));
    if (http::is_error_status(challenge_reply.status))
        return fail(http::status_error_text(challenge_reply.status, challenge_request.url));
    auto challenge = TRY(http::json_body(challenge_reply));
    // server_id both answers the session-server join and names the challenge in the site login.
    const std::string server_id = json_text(challenge, "serverId");

    auto name = TRY(auth::mojang_join(settings, client, game_token, server_id));

    auto login_request = http::json_request("POST", settings.site_origin + "/api/launcher/login",
                                            {{"name", name}, {"serverId", server_id}});
    login_request.secret_body = true;  // the joined challenge signs the player in
    auto login_reply = TRY(http::send(client, login_request));
    // Any status outside success fails here, using the numeric status and its reason phrase.
    if (!http::is_success(login_reply.status))
        return fail("website login failed (" + std::to_string(login_reply.status) + " " +
                    std::string(http::reason_phrase(login_reply.status)) + ")");
    auto site = TRY(http::json_body(login_reply));

    nlohmann::json player = site.is_object() && site.contains("player") ? site["player"] : nlohmann::json();
    Session session{json_text(site, "token"), game_token, json_text(player, "uuid"), json_text(player, "name")};
    {
        std::lock_guard l(st.session.m);
        // Second check, now under the session lock, since a sign-out may have come during the
        // network steps; then the old Session is left as it was.
        if (st.sign_outs.count.load() != began) return fail(auth::signed_out_message);
        st.session.value = std::move(session);
    }
    // Null when the site reply has no "player".
    return player;
}
