#pragma once
// HTTP/1.1 as spoken on a connection opened ahead, where curl made the TLS handshake but does
// not send the request: the request's bytes as curl would write them, and the reply read from
// its bytes as they arrive. Internal to this folder.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/client.hpp"

namespace http::wire {

struct Target {
    std::string host;  // the Host header: the port only when it is not 443
    std::string path;  // with the query
};

// Where `url` points, read as curl reads it; none for a URL it does not take.
std::optional<Target> target_of(const std::string& url);

// The request as curl sends it: request line, Host, User-Agent, Accept, the caller's headers
// in order (one with an empty value goes as "Name:"), Content-Length when `with_body`, the body.
std::string request_bytes(const std::string& method, const Target& target, const std::string& user_agent,
                          const std::vector<Header>& headers, const std::string* body);

enum class Step { more, done, failed };

struct Reader {
    bool head_request = false;  // a reply to HEAD has no body, whatever it announces
    std::size_t max_body = 64u << 20;

    // The reply so far: status, headers (names lower case, values trimmed), body.
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool keep_alive = false;     // the connection may carry the next request
    std::uint64_t received = 0;  // every byte fed, head included
    bool too_large = false;      // failed on max_body
    std::string error;           // why it failed

    // Parser state.
    enum class At { status_line, header, body_length, chunk_size, chunk_data, chunk_end, trailer, to_close, done };
    At at = At::status_line;
    std::string pending;  // an unfinished line
    std::size_t head_bytes = 0;
    std::uint64_t remaining = 0;
    bool http11 = false;
};

// Takes the next bytes of the reply.
Step feed(Reader& r, std::string_view bytes);
// The peer closed the connection: a reply that runs to the close is done, any other fails.
Step closed(Reader& r);

}  // namespace http::wire
