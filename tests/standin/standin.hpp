#pragma once
// Stand-in outside services for tests: HTTPS servers on 127.0.0.1 with certificates from a CA
// made when the test process starts, scriptable routes with fault injection, a request log.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace standin {

struct Ca {
    std::string cert_file;  // PEM of the CA certificate: give this to http::ClientOptions::ca_file
    std::string cert_pem;
};
// The process-wide test CA (made on first use).
const Ca& test_ca();
// Writes the test CA's PEM to `path` (parent folders made), for programs run by a test.
void write_ca(const std::string& path);
// Makes the test CA the one kept in `path`, its key beside it in `path` + ".key", so that a
// program trusting the file still trusts a later run: both are loaded when they are there and
// valid for a day more, else made and written. Call before anything uses the CA.
void keep_ca(const std::string& path);

enum class Fault {
    none,
    drop_mid_body,  // send the head and half the body, then close
    stall,          // send the head and part of the body, then nothing for `delay`
    no_answer,      // accept, read the request, never answer (until the server stops)
    drip,           // send the head, then the body one byte per `delay`
};

struct Reply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds delay{0};  // before the reply (or the stall length)
    Fault fault = Fault::none;
    bool chunked = false;  // the body in chunked encoding, so no length is announced
    // Sent instead of `body` when set, without a copy per request: for large bodies a
    // handler serves many times over.
    std::shared_ptr<const std::string> shared_body{};
};
Reply redirect(std::string location, int status = 302);

struct Seen {
    std::string method;
    std::string path;                            // without the query
    std::string query;                           // raw, without "?"
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    int peer_port = 0;                         // the client's port: one value per connection
    std::chrono::steady_clock::time_point at;  // when it arrived
};

using Handler = std::function<Reply(const Seen&)>;

struct Server;
struct ServerOptions {
    int port = 0;            // 0: any free port
    bool trusted_ca = true;  // false: a certificate from a CA that nobody trusts
    // How long an idle keep-alive connection stays open. It holds a worker until then, even
    // while the server stops, so a short one keeps stopping quick.
    int keep_alive_s = 1;
};
// Throws std::runtime_error when the port cannot be bound. The server stops when the last
// pointer goes, waking every reply that is still delayed, stalled or unanswered.
std::shared_ptr<Server> start(ServerOptions options = {});
std::string origin(const Server& server);  // "https://127.0.0.1:PORT"
int port(const Server& server);
// Exact path, or a prefix when `path` ends with "*". Later routes win over earlier ones.
void route(Server& server, std::string method, std::string path, Handler handler);
void route_static(Server& server, std::string path, Reply reply);
std::vector<Seen> log(const Server& server);
void clear_log(Server& server);
// Lower-case hexadecimal digests, for the documents that publish them.
std::string sha1(const std::string& bytes);
std::string sha256(const std::string& bytes);

// Connections that sent at least one request since the start (or the last clear_log).
int connections(const Server& server);
// TCP connections accepted since the start (or the last clear_log), whether or not they sent
// anything.
int accepted(const Server& server);

}  // namespace standin
