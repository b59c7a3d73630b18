#pragma once
// The record of an HTTPS client: a handle whose state only platform/http knows. Copies share
// one pool of connections, DNS and TLS sessions. Requests: platform/http/client.hpp.
#include <memory>

namespace http {

struct ClientState;
struct Client {
    std::shared_ptr<ClientState> state;
};

}  // namespace http
