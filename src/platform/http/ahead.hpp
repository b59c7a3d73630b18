#pragma once
// TCP connections opened ahead of the requests that will use them. libcurl never reuses a
// connection it opened in connect-only mode, and a transfer stopped before its request closes
// its connection, so what can be opened ahead without sending anything is the TCP connection:
// curl is handed it through its open-socket callback and makes its TLS handshake on it.
// Internal to this folder.
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace http {

struct ClientState;

namespace ahead {

struct Socket {
    std::string origin;  // "https://host:port"
    sockaddr_storage peer{};
    socklen_t peer_len = 0;
    int fd = -1;
    std::chrono::steady_clock::time_point opened{};
};

struct Pool {
    std::mutex m;
    std::vector<Socket> ready;
    std::map<std::string, int> opening;  // connects in flight, by origin
    ~Pool();
};

// A ready socket connected to exactly this peer and still open, or -1. Sockets that the peer
// closed, or that waited too long, are closed on the way.
int take(Pool& pool, const sockaddr* peer, socklen_t len);

}  // namespace ahead

// Defined beside the client's state.
ahead::Pool& ahead_pool(ClientState& st);
int idle_handles_for(ClientState& st, const std::string& origin);

}  // namespace http
