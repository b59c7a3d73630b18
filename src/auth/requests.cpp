#include "auth/requests.hpp"

#include "auth/sign_in_url.hpp"

namespace auth {

std::string compact(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string token_endpoint(const Settings& settings) {
    return settings.msa_origin + "/oauth20_token.srf";
}

namespace {

// A token service answer: the token reply, or its failure and whether the service named an
// OAuth error (an "error" text) in it.
struct TokenAnswer {
    Result<nlohmann::json> reply;
    bool oauth_error = false;
};

// Fails when the answer's "error" is a text; any other JSON body is the token reply, whatever
// the status.
TokenAnswer token_answer(const http::Response& reply) {
    auto body = http::json_body(reply);
    if (!body) return {std::unexpected(body.error())};
    if (body->is_object() && body->contains("error") && (*body)["error"].is_string()) {
        // A description that is a text is the message, even an empty one.
        auto d = body->find("error_description");
        return {fail(d != body->end() && d->is_string() ? d->get<std::string>() : "Microsoft sign-in failed"), true};
    }
    return {std::move(*body)};
}

// The token endpoint's form carries a code or a refresh token: it never follows a redirect elsewhere.
http::Request token_request(const Settings& settings, const Fields& fields) {
    auto request = http::form_request(token_endpoint(settings), fields);
    request.secret_body = true;
    return request;
}

}  // namespace

Result<nlohmann::json> token(const http::Client& client, const Settings& settings, const Fields& fields) {
    auto reply = TRY(http::send(client, token_request(settings, fields)));
    return token_answer(reply).reply;
}

Result<nlohmann::json> exchange(const http::Client& client, const Settings& settings, const std::string& code) {
    return token(client, settings,
                 {{"client_id", settings.CLIENT_ID},
                  {"code", code},
                  {"grant_type", "authorization_code"},
                  {"redirect_uri", REDIRECT_URI(settings)}});
}

Refreshed refresh(const http::Client& client, const Settings& settings, const std::string& refresh_token) {
    auto reply = http::send(client, token_request(settings, {{"client_id", settings.CLIENT_ID},
                                                             {"refresh_token", refresh_token},
                                                             {"grant_type", "refresh_token"}}));
    if (!reply) return {std::unexpected(reply.error()), false};
    auto answer = token_answer(*reply);
    // Only a 400 or 401 naming an OAuth error (invalid_grant, ...) is the service's verdict on the
    // token; a busy service (408, 429, 5xx) or an answer from something in between may pass.
    const bool refused = answer.oauth_error && (reply->status == 400 || reply->status == 401);
    return {std::move(answer.reply), refused};
}

Result<nlohmann::json> post(const http::Client& client, const std::string& url, const nlohmann::json& body) {
    auto request = http::json_request("POST", url, body);
    request.headers.push_back({"accept", "application/json"});
    request.secret_body = true;  // tokens and tickets of the sign-in chain
    auto reply = TRY(http::send(client, request));
    nlohmann::json parsed = http::parse_json(reply.body).value_or(nullptr);
    if (http::is_success(reply.status)) return parsed;
    if (parsed.is_object() && parsed.contains("XErr") && parsed["XErr"].is_number_unsigned()) {
        auto code = parsed["XErr"].get<std::uint64_t>();
        if (code == 2148916238u) return fail(child_account_message);
        if (code == 2148916233u) return fail(no_xbox_profile_message);
    }
    return fail(url + " failed (" + std::to_string(reply.status) + " " +
                std::string(http::reason_phrase(reply.status)) + ") " + compact(parsed));
}

}  // namespace auth
