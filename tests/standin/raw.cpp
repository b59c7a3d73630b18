/*
 * Runs a TLS listener on a loopback port whose accept thread gives each connection its own serving
 * thread. Each serving thread completes the handshake and gathers decrypted bytes until
 * whole_request finds a complete request. It stores that request's exact bytes under the mutex,
 * then writes the fixed reply or ends the connection. The shared RawServer holds the reply, the
 * TLS context, the request log and every connection's descriptor and thread. The query functions
 * read the log and the count under the same mutex.
 */
#include "standin/raw.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cctype>
#include <charconv>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "standin/certs.hpp"

namespace standin {

// Shared by the acceptor and all serving threads. `m` guards requests, fds, threads and accepted;
// reply, ctx and port are set before the acceptor starts and are only read afterwards.
struct RawServer {
    std::string reply;
    SSL_CTX* ctx = nullptr;
    int listen_fd = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    mutable std::mutex m;
    std::vector<std::string> requests;
    std::vector<int> fds;
    std::vector<std::thread> threads;
    int accepted = 0;
    std::thread acceptor;

    // The order matters. Shutting the listening socket makes accept4 fail, so the acceptor returns
    // and adds no more threads. Shutting each connection then ends any pending poll or SSL_read,
    // so the joins return. Descriptors are closed only after the joins, so no thread can use a
    // number the kernel has already reused.
    ~RawServer() {
        stopping = true;
        ::shutdown(listen_fd, SHUT_RDWR);
        if (acceptor.joinable()) acceptor.join();
        {
            std::lock_guard l(m);
            for (int fd : fds) ::shutdown(fd, SHUT_RDWR);
        }
        for (auto& t : threads) t.join();
        for (int fd : fds) ::close(fd);
        ::close(listen_fd);
        SSL_CTX_free(ctx);
    }
};

namespace {

// The length of a whole request at the start of `bytes`, or 0 while it is not all there.
std::size_t whole_request(const std::string& bytes) {
    // Without the blank line that ends the head, nothing counts as whole yet.
    const auto end = bytes.find("\r\n\r\n");
    if (end == std::string::npos) return 0;
    std::size_t body = 0;
    // Walks each header line after the request line, lowercased so any spelling of Content-Length
    // counts. For "POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", end is 34 and body is 3, so
    // 41 bytes are whole; with only 40 bytes it returns 0.
    for (std::size_t at = bytes.find("\r\n"); at < end; at = bytes.find("\r\n", at + 2)) {
        std::string line = bytes.substr(at + 2, bytes.find("\r\n", at + 2) - at - 2);
        for (auto& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (line.starts_with("content-length:")) {
            auto v = line.substr(15);
            v.erase(0, v.find_first_not_of(' '));
            // A value that is not a number leaves body as it was.
            std::from_chars(v.data(), v.data() + v.size(), body);
        }
    }
    return bytes.size() >= end + 4 + body ? end + 4 + body : 0;
}

// After every whole request the same reply is written, so one connection can carry several
// requests. Bytes read past a request stay in `bytes` for the next one.
void serve(RawServer& s, int fd) {
    SSL* ssl = SSL_new(s.ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
        std::string bytes;
        char buf[16384];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            // Decrypted bytes can already sit inside SSL while the socket shows nothing readable,
            // so poll only when none are pending. Five quiet seconds end the connection.
            if (SSL_pending(ssl) == 0 && ::poll(&p, 1, 5000) <= 0) break;
            const int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0) break;
            bytes.append(buf, static_cast<std::size_t>(n));
            const std::size_t whole = whole_request(bytes);
            if (!whole) continue;
            {
                std::lock_guard l(s.m);
                s.requests.push_back(bytes.substr(0, whole));
            }
            bytes.erase(0, whole);
            if (s.reply.empty()) break;  // read, and closed unanswered
            SSL_write(ssl, s.reply.data(), static_cast<int>(s.reply.size()));
        }
    }
    // The descriptor stays open here; the destructor closes every one in fds after the joins.
    SSL_free(ssl);
    ::shutdown(fd, SHUT_RDWR);
}

// Returns on any accept4 failure other than a signal or an aborted connection, which is how the
// destructor's shutdown of the listening socket stops it.
void accept_loop(RawServer& s) {
    for (;;) {
        int c = ::accept4(s.listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        // A connection that arrives once stopping is set is closed unserved.
        if (s.stopping) {
            ::close(c);
            return;
        }
        // The count, the descriptor and the thread are added under one lock, so the destructor
        // sees each connection whole.
        std::lock_guard l(s.m);
        ++s.accepted;
        s.fds.push_back(c);
        s.threads.emplace_back(serve, std::ref(s), c);
    }
}

}  // namespace

std::shared_ptr<RawServer> start_raw(std::string reply) {
    auto s = std::make_shared<RawServer>();
    s->reply = std::move(reply);
    auto id = server_identity(true);
    s->ctx = SSL_CTX_new(TLS_server_method());
    if (!s->ctx || SSL_CTX_use_certificate(s->ctx, id.cert) != 1 || SSL_CTX_use_PrivateKey(s->ctx, id.key) != 1)
        throw std::runtime_error("raw stand-in: TLS set-up failed");
    s->listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The port is left 0, so bind takes any free port and getsockname reads the chosen one back
    // into `a`.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(s->listen_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s->listen_fd, 64) != 0 ||
        ::getsockname(s->listen_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("raw stand-in: cannot listen");
    s->port = ntohs(a.sin_port);
    // The acceptor starts last, once the port is known. It refers to *s, which the destructor
    // outlives only after joining it.
    s->acceptor = std::thread(accept_loop, std::ref(*s));
    return s;
}

std::string origin(const RawServer& server) {
    return "https://127.0.0.1:" + std::to_string(server.port);
}

int accepted(const RawServer& server) {
    std::lock_guard l(server.m);
    return server.accepted;
}

// A copy, so the caller can read it while serving threads keep appending.
std::vector<std::string> received(const RawServer& server) {
    std::lock_guard l(server.m);
    return server.requests;
}

}  // namespace standin
