#pragma once
// A TCP relay for tests and benchmarks: listens on a loopback address and forwards each
// connection to a target, holding every block for a one-way delay in each direction (half a
// round trip), so a stand-in on 127.0.0.1 looks as far away as a real service.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace standin {

struct RelayOptions {
    std::string listen_host = "127.0.0.1";
    int listen_port = 0;  // 0: any free port
    std::string target_host = "127.0.0.1";
    int target_port = 0;
    std::chrono::microseconds one_way{0};
};

struct Relay;
// Throws std::runtime_error when the address cannot be bound. Stops when the last pointer goes.
std::shared_ptr<Relay> start_relay(RelayOptions options);
int port(const Relay& relay);
int accepted(const Relay& relay);  // connections accepted so far
// Cuts (resets) every connection open now, as a server that closed them meanwhile.
void cut_open(Relay& relay);
// Cuts the connection whose client sends next, before its bytes reach the target: a server
// that closed it just as a request went out.
void cut_next_sender(Relay& relay);
// The relay's own local port of each connection it opened to the target, in order: the peer
// port the target logs for requests that came through it.
std::vector<int> upstream_ports(const Relay& relay);
// When each block from the target reached the client.
std::vector<std::chrono::steady_clock::time_point> reply_times(const Relay& relay);

}  // namespace standin
