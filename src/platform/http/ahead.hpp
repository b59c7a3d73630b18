#pragma once
// Connections opened ahead of the requests that will use them: TCP and TLS done, nothing sent.
// curl never lets a transfer reuse a connection it opened in connect-only mode, and a transfer
// stopped before its request closes its connection; so the request that takes one is written
// and its reply read here (wire.hpp), on curl's TLS connection. A connection found closed, or
// one that dies before any byte of the reply came, leaves the request to curl, as it would
// have gone. Internal to this folder.
#include <curl/curl.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/exchange.hpp"

namespace http {

struct ClientState;

namespace ahead {

struct Connection {
    std::string origin;                             // "https://host:port"
    CURL* easy = nullptr;                           // connect-only, its handshake done
    std::chrono::steady_clock::time_point since{};  // opened, or last used
};

struct Pool {
    std::mutex m;
    std::vector<Connection> ready;
    std::map<std::string, int> opening;  // connects in flight, by origin
};

// Closes every ready connection (before the client's share goes).
void close_all(Pool& pool);

// The request on a ready connection to `origin`, when there is one: its result, with the reply
// in `x`. None: no ready connection took it, and nothing of it reached the server's answer.
std::optional<Result<void>> exchange(Pool& pool, const std::string& origin, const std::string& user_agent, Exchange& x,
                                     const std::string& method, const std::optional<std::string>& body,
                                     const std::string& url, const std::vector<Header>& headers);

}  // namespace ahead

// Defined beside the client's state.
ahead::Pool& ahead_pool(ClientState& st);
int idle_handles_for(ClientState& st, const std::string& origin);
CURL* new_handle(ClientState& st);  // on the client's shared DNS and TLS session caches
void connection_options(ClientState& st, CURL* e, std::chrono::milliseconds connect_timeout);

}  // namespace http
