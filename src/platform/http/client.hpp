#pragma once
// HTTPS client on libcurl. Copies of a Client share one pool of connections, DNS and TLS
// sessions. Only https is spoken, redirects included; every request has a connect limit, a
// stall limit and a low-speed limit so nothing waits for ever. Sensitive headers never appear
// in any text we make. A request with a sensitive header or a secret body never follows a
// redirect to another origin: such a redirect is a failure; nor does a secret body follow a
// 301, 302 or 303, which would resend it as a GET without the body. A header that holds CR,
// LF or NUL, or a URL that holds a control character, would change the request on the wire:
// such a request fails before anything is sent.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/core/error.hpp"
#include "shell/core/json_depth.hpp"

namespace http {

// A handle whose state only this folder knows; copies share one pool.
struct ClientState;
struct Client {
    std::shared_ptr<ClientState> state;
};

struct Header {
    std::string name;
    std::string value;
    bool sensitive = false;
};

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<Header> headers;
    std::optional<std::string> body;
    std::chrono::milliseconds connect_timeout{15000};
    std::chrono::milliseconds stall_timeout{30000};  // no byte received for this long fails
    // Fewer bytes than this per second, counted over each stall window, fail too: a server
    // dripping a byte now and then must not hold a transfer for ever.
    std::uint64_t low_speed = 1024;
    bool follow_redirects = true;
    // A collected reply body (send) longer than this fails the request; streams are not held.
    std::size_t max_body = 64u << 20;
    const std::atomic<bool>* cancel = nullptr;  // set to true: the transfer stops with an error
    // The body carries secrets (a refresh token, a code, a ticket): a redirect to another
    // origin fails instead, whatever its status, and so does a 301, 302 or 303 to any.
    bool secret_body = false;
};

struct Response {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;
    std::string url;  // after redirects
    std::optional<std::string> header(std::string_view name) const;
};

struct ClientOptions {
    std::string user_agent;
    std::string ca_file;  // trusted in addition to the system store; empty: system store only
};

Result<Client> make_client(const ClientOptions& options);

// The whole reply, whatever its status (status errors are the caller's to judge).
Result<Response> send(const Client& client, const Request& request);

struct StreamHandlers {
    // Called once the final reply's head is in; return false to stop the transfer.
    std::function<bool(long status, std::optional<std::uint64_t> content_length)> on_head;
    // Called for each received block of the body; return false to stop the transfer.
    std::function<bool(std::string_view block)> on_data;
};
// Streams the body; the result is the final status.
Result<long> stream(const Client& client, const Request& request, const StreamHandlers& handlers);

// Builders for the common bodies (objects are written with members sorted by name).
Request json_request(std::string method, std::string url, const nlohmann::json& body);
Request form_request(std::string url, const std::vector<std::pair<std::string, std::string>>& fields);
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields);

// The client's text for an error status, e.g. "HTTP status client error (404 Not Found) for url (...)".
std::string status_error_text(long status, std::string_view url);
bool is_success(long status);                 // 200-299
bool is_error_status(long status);            // 400-599: a client or server error
std::string_view reason_phrase(long status);  // "Not Found" for 404

// The text parsed as JSON; none when it is not JSON or is nested deeper than max_json_depth.
std::optional<nlohmann::json> parse_json(std::string_view text);

// The body parsed as JSON (as parse_json); on failure a text that quotes none of the body,
// which may hold a token.
Result<nlohmann::json> json_body(const Response& response);

}  // namespace http
