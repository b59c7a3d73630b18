// HTTPS stand-in servers on cpp-httplib: every request goes through one dispatcher that logs
// it and plays the scripted reply, faults included.
#include "standin/standin.hpp"

#include <httplib.h>
#include <openssl/evp.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include "standin/certs.hpp"
#include "standin/port_holder.hpp"

namespace standin {

// The dispatcher, pause and the query functions share this state. `m` guards stopping, routes,
// seen and peers; `cv` wakes every paused handler when the server stops.
struct Server {
    struct Route {
        std::string method;
        std::string path;
        Handler handler;
    };

    std::unique_ptr<httplib::SSLServer> srv;
    std::thread thread;
    int port = 0;

    mutable std::mutex m;
    std::condition_variable cv;
    bool stopping = false;
    std::vector<Route> routes;
    std::vector<Seen> seen;
    // Distinct remote ports of requests. connections() counts these, so a connection that never
    // sent a request is absent.
    std::set<int> peers;
    // Shared with each CountingPool the task-queue factory makes. clear_log zeroes it.
    std::shared_ptr<std::atomic<int>> accepted = std::make_shared<std::atomic<int>>(0);

    // Waits for `d` or until the server stops; false when it stops.
    bool pause(std::chrono::milliseconds d) {
        // True after the full wait, false as soon as stopping is set, so handlers holding a reply
        // back end early when the server goes.
        std::unique_lock l(m);
        return !cv.wait_for(l, d, [&] { return stopping; });
    }

    // stopping is set and waiters are woken before srv->stop(), so handlers paused in pause return
    // rather than block the shutdown. The listener thread is joined last.
    ~Server() {
        {
            std::lock_guard l(m);
            stopping = true;
        }
        cv.notify_all();
        if (srv) srv->stop();
        if (thread.joinable()) thread.join();
    }
};

namespace {

// At most this many connections are served at once.
constexpr std::size_t worker_threads = 64;

// httplib hands each accepted connection to its task queue once: the count of connections,
// those that never sent a request included.
struct CountingPool : httplib::ThreadPool {
    std::shared_ptr<std::atomic<int>> accepted;
    CountingPool(std::size_t n, std::shared_ptr<std::atomic<int>> a) : ThreadPool(n), accepted(std::move(a)) {}
    void enqueue(std::function<void()> fn) override {
        ++*accepted;
        ThreadPool::enqueue(std::move(fn));
    }
};

std::string lower(std::string s) {
    std::ranges::transform(s, s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::optional<Handler> find_route(const Server& s, const std::string& method, const std::string& path) {
    std::lock_guard l(s.m);
    for (auto it = s.routes.rbegin(); it != s.routes.rend(); ++it) {
        if (it->method != method) continue;
        bool hit = it->path.ends_with('*') ? path.starts_with(std::string_view(it->path).substr(0, it->path.size() - 1))
                                           : path == it->path;
        if (hit) return it->handler;
    }
    return std::nullopt;
}

void dispatch(Server& s, const httplib::Request& req, httplib::Response& res) {
    // Each request is logged before its handler runs, so the log also holds requests answered with
    // a fault or a 404.
    Seen seen;
    seen.method = req.method;
    auto q = req.target.find('?');
    seen.path = req.target.substr(0, q);
    if (q != std::string::npos) seen.query = req.target.substr(q + 1);
    // Header names are lowercased so handlers can look them up in one case.
    for (auto& [k, v] : req.headers) seen.headers.emplace(lower(k), v);
    seen.body = req.body;
    seen.peer_port = req.remote_port;
    seen.at = std::chrono::steady_clock::now();
    {
        std::lock_guard l(s.m);
        s.seen.push_back(seen);
        s.peers.insert(req.remote_port);
    }

    // HEAD is answered from the GET route.
    auto handler = find_route(s, req.method == "HEAD" ? "GET" : req.method, seen.path);
    // A request whose method and path match no route gets 404 "no route".
    Reply reply = handler ? (*handler)(seen) : Reply{404, {}, "no route", {}, Fault::none};

    // no_answer holds the request until the server stops, or for a day. The 503 only matters for
    // what httplib does once the wait ends.
    if (reply.fault == Fault::no_answer) {
        s.pause(std::chrono::hours(24));
        res.status = 503;
        return;
    }
    // For stall and drip the delay is spent inside the body, not before the head. A stop during
    // the delay gives 503 instead of the reply.
    if (reply.fault != Fault::stall && reply.fault != Fault::drip && reply.delay.count() > 0 && !s.pause(reply.delay)) {
        res.status = 503;
        return;
    }

    res.status = reply.status;
    std::string type = "text/plain";
    // Content-Type is pulled out and handed over with the body, text/plain when absent; every
    // other header is copied as is.
    for (auto& [k, v] : reply.headers) {
        if (lower(k) == "content-type") type = v;
        else res.set_header(k, v);
    }
    // A shared body with no fault is streamed straight from the shared string with its length
    // known, so a large body is not copied per request.
    if (reply.fault == Fault::none && reply.shared_body && !reply.chunked) {
        res.set_content_provider(
            reply.shared_body->size(), type,
            [body = reply.shared_body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                return sink.write(body->data() + offset, length);
            });
        return;
    }
    // Every other path needs a string of its own.
    if (reply.shared_body) reply.body = *reply.shared_body;
    // Sent in chunks of at most 4096 bytes: a 10000-byte body goes as 4096, 4096 and 1808, then
    // the end.
    if (reply.fault == Fault::none && reply.chunked) {
        auto body = std::make_shared<std::string>(std::move(reply.body));
        res.set_chunked_content_provider(type, [body](std::size_t offset, httplib::DataSink& sink) {
            if (offset < body->size())
                return sink.write(body->data() + offset, std::min<std::size_t>(4096, body->size() - offset));
            sink.done();
            return true;
        });
        return;
    }
    if (reply.fault == Fault::none) {
        // An empty body is left unset, with no Content-Type.
        if (!reply.body.empty()) {  // moved, not copied: bodies of many megabytes pass here
            res.body = std::move(reply.body);
            res.set_header("Content-Type", type);
        }
        return;
    }
    // The fault providers split at half: for 10 bytes, bytes 0–4 go first. drip instead sends one
    // byte per call and waits `delay` after each. A body under two bytes has half 0, so it goes
    // out whole with no fault. A pause cut short by the stop returns false and ends the
    // connection.
    auto body = std::make_shared<std::string>(std::move(reply.body));
    const std::size_t half = body->size() / 2;
    const Fault fault = reply.fault;
    const auto delay = reply.delay;
    res.set_content_provider(body->size(), type,
                             [&s, body, half, fault, delay](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (fault == Fault::drip)
                                     return sink.write(body->data() + offset, 1) && s.pause(delay);
                                 if (offset < half) {
                                     if (!sink.write(body->data() + offset, half - offset)) return false;
                                     if (fault == Fault::drop_mid_body) return false;  // closes the connection
                                     // Faults other than drip and drop_mid_body, stall among them,
                                     // wait here and then send the rest on the next call.
                                     return s.pause(delay);
                                 }
                                 return sink.write(body->data() + offset, body->size() - offset);
                             });
}

}  // namespace

Reply redirect(std::string location, int status) {
    // Only status and Location are set; the body stays empty.
    Reply r;
    r.status = status;
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

void write_ca(const std::string& path) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::trunc);
    out << test_ca().cert_pem;
    // Checked after writing, so both a failed open and a failed write throw.
    if (!out) throw std::runtime_error("stand-in: cannot write " + path);
}

std::shared_ptr<Server> start(ServerOptions options) {
    auto id = server_identity(options.trusted_ca);
    auto s = std::make_shared<Server>();
    s->srv = std::make_unique<httplib::SSLServer>(id.cert, id.key);
    if (!s->srv->is_valid()) throw std::runtime_error("stand-in: TLS set-up failed");
    auto& srv = *s->srv;
    // Each task queue httplib makes counts into this server's shared counter.
    srv.new_task_queue = [a = s->accepted] { return new CountingPool(worker_threads, a); };
    srv.set_tcp_nodelay(true);  // heads and bodies are separate writes
    // A very large count keeps a connection open across very many requests.
    srv.set_keep_alive_max_count(100000);
    srv.set_keep_alive_timeout(options.keep_alive_s);
    // A client that stays silent for 5 seconds is dropped.
    srv.set_read_timeout(5, 0);
    srv.set_write_timeout(5, 0);
    // httplib listens with a backlog of 5: a burst of parallel connections would overflow it
    // and wait a second for the SYN to be resent. Keep the socket to raise the backlog.
    auto listen_fd = std::make_shared<int>(-1);
    // The descriptor passed here is kept so listen can be called again with a larger backlog once
    // bound. SO_REUSEADDR lets a fixed port be rebound while an earlier socket lingers.
    srv.set_socket_options([listen_fd](int fd) {
        int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        *listen_fd = fd;
    });
    Server* raw = s.get();
    auto h = [raw](const httplib::Request& req, httplib::Response& res) { dispatch(*raw, req, res); };
    // HEAD requests also reach the handler through the Get registration.
    srv.Get(".*", h);
    srv.Post(".*", h);
    srv.Put(".*", h);
    srv.Patch(".*", h);
    srv.Delete(".*", h);
    srv.Options(".*", h);

    if (options.port == 0) {
        s->port = srv.bind_to_any_port("127.0.0.1");
        if (s->port <= 0) throw std::runtime_error("stand-in: cannot bind a port");
    } else {
        // The message names the holding process, or how to find it, through port_taken_text.
        if (!srv.bind_to_port("127.0.0.1", options.port))
            throw std::runtime_error("stand-in: cannot bind port " + std::to_string(options.port) + ": " +
                                     port_taken_text(options.port));
        s->port = options.port;
    }
    // Calling listen again on a listening socket only changes its backlog.
    if (*listen_fd >= 0) ::listen(*listen_fd, 1024);
    // stop() is a no-op until the accept loop runs, so wait for it before handing out the server.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    // listen_after_bind runs the accept loop until stop(). `ended` marks its return, whether by
    // stop or by failure.
    s->thread = std::thread([raw, ended] {
        raw->srv->listen_after_bind();
        *ended = true;
    });
    while (!srv.is_running() && !*ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (*ended) throw std::runtime_error("stand-in: the server did not start");
    return s;
}

std::string origin(const Server& server) {
    return "https://127.0.0.1:" + std::to_string(server.port);
}
int port(const Server& server) {
    return server.port;
}

void route(Server& server, std::string method, std::string path, Handler handler) {
    std::lock_guard l(server.m);
    server.routes.push_back({std::move(method), std::move(path), std::move(handler)});
}

void route_static(Server& server, std::string path, Reply reply) {
    // Each request gets a copy of the same reply.
    route(server, "GET", std::move(path), [reply = std::move(reply)](const Seen&) { return reply; });
}

std::vector<Seen> log(const Server& server) {
    std::lock_guard l(server.m);
    return server.seen;
}

// peers and the accepted count are reset too, so connections() and accepted() count from here.
void clear_log(Server& server) {
    std::lock_guard l(server.m);
    server.seen.clear();
    server.peers.clear();
    *server.accepted = 0;
}

namespace {
// Lowercase hex, two digits per byte: byte 0x3f gives "3f". sha1 yields 40 digits, sha256 64.
std::string hex_digest(const std::string& bytes, const EVP_MD* md) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_Digest(bytes.data(), bytes.size(), out, &len, md, nullptr);
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < len; ++i) {
        hex += digits[out[i] >> 4];
        hex += digits[out[i] & 15];
    }
    return hex;
}
}  // namespace

std::string sha1(const std::string& bytes) {
    return hex_digest(bytes, EVP_sha1());
}
std::string sha256(const std::string& bytes) {
    return hex_digest(bytes, EVP_sha256());
}

// Distinct peer ports since the last clear_log. Unlike accepted(), this leaves out connections
// that sent nothing.
int connections(const Server& server) {
    std::lock_guard l(server.m);
    return static_cast<int>(server.peers.size());
}

int accepted(const Server& server) {
    return *server.accepted;
}

}  // namespace standin
