#pragma once
// Stand-ins for every host of the sign-in chain, each its own HTTPS server on 127.0.0.1,
// answering a successful sign-in unless a test replaces a route.
#include <chrono>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/state/launcher.hpp"
#include "shell/core/settings.hpp"
#include "platform/http/client.hpp"
#include "standin/standin.hpp"

struct Chain {
    std::shared_ptr<standin::Server> msa = standin::start(), xbl = standin::start(), xsts = standin::start(),
                                     game = standin::start(), session = standin::start(), site = standin::start();
    Settings settings;
    Launcher st;

    // Sets only status, body, delay and fault on a default-constructed Reply; json_reply adds the
    // content-type header on top of it.
    static standin::Reply raw(int status, std::string body = "", std::chrono::milliseconds delay = {},
                              standin::Fault fault = standin::Fault::none) {
        standin::Reply r;
        r.status = status;
        r.body = std::move(body);
        r.delay = delay;
        r.fault = fault;
        return r;
    }
    static standin::Reply json_reply(int status, const nlohmann::json& body) {
        auto r = raw(status, body.dump());
        r.headers = {{"content-type", "application/json"}};
        return r;
    }

    static void answer(standin::Server& server, const char* method, const char* path, standin::Reply reply) {
        // The reply is moved into the handler once and returned as a copy for every request,
        // whatever the request carried.
        standin::route(server, method, path, [reply = std::move(reply)](const standin::Seen&) { return reply; });
    }

    Chain() {
        settings.CLIENT_ID = "00000000402b5328";
        settings.msa_origin = standin::origin(*msa);
        settings.xbl_origin = standin::origin(*xbl);
        settings.xsts_origin = standin::origin(*xsts);
        settings.game_services_origin = standin::origin(*game);
        settings.session_server_origin = standin::origin(*session);
        settings.site_origin = standin::origin(*site);
        settings.ca_file = standin::test_ca().cert_file;
        // The client gets the same CA file the settings carry, and value() takes the client as
        // built.
        st.client = http::make_client({"KaM-Launcher/0.1.27", settings.ca_file}).value();

        // Each default token is a distinct string listed in leaks; the msa reply's
        // "ms-refresh-new" is caught there through its prefix "ms-refresh".
        answer(*msa, "POST", "/oauth20_token.srf",
               json_reply(200, {{"access_token", "ms-access"}, {"refresh_token", "ms-refresh-new"}}));
        answer(*xbl, "POST", "/user/authenticate",
               json_reply(200, {{"Token", "user-token"}, {"DisplayClaims", {{"xui", {{{"uhs", "hash7"}}}}}}}));
        answer(*xsts, "POST", "/xsts/authorize",
               json_reply(200, {{"Token", "xsts-token"}, {"DisplayClaims", {{"xui", {{{"uhs", "hash7"}}}}}}}));
        answer(*game, "POST", "/authentication/login_with_xbox", json_reply(200, {{"access_token", "game-token"}}));
        answer(*game, "GET", "/minecraft/profile", json_reply(200, {{"id", "profile-id"}, {"name", "Steve"}}));
        answer(*session, "POST", "/session/minecraft/join", raw(204));
        answer(*site, "POST", "/api/p2p/challenge", json_reply(200, {{"serverId", "srv-1"}}));
        answer(*site, "POST", "/api/launcher/login", json_reply(200, site_login_reply()));
        answer(*site, "DELETE", "/api/launcher/session", raw(200, "{}"));
    }

    static nlohmann::json site_login_reply() {
        return {{"token", "site-token"}, {"player", {{"uuid", "player-uuid"}, {"name", "Steve"}, {"elo", 1234}}}};
    }
    // Lets a test choose the refresh token; the default is exactly the text leaks looks for.
    static nlohmann::json token_reply(const std::string& refresh = "ms-refresh") {
        return {{"access_token", "ms-access"}, {"refresh_token", refresh}};
    }

    // Texts that must never appear in an error message.
    static bool leaks(const std::string& text) {
        for (const char* secret : {"ms-access", "ms-refresh", "user-token", "xsts-token", "game-token", "site-token"})
            if (text.find(secret) != std::string::npos) return true;
        return false;
    }
};
