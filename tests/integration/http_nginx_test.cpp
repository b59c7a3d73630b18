// The HTTPS client against Debian's nginx, in HTTP/2 and in HTTP/1.1: its framings (length,
// chunked), its redirects, proxied replies, and its own end of a kept-alive connection.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/http/client.hpp"
#include "platform/runtime/tcp_connect.hpp"
#include "standin/certs.hpp"
#include "standin/standin.hpp"
#include "support/closed_origin.hpp"
#include "support/temp_dir.hpp"

// Starts a throwaway nginx with a generated certificate and config, sends the HTTP client's
// requests to it, and reads nginx's access log to see which protocol and which connection served
// each one. start_nginx fills a temporary tree with files, a PEM pair and nginx.conf, spawns nginx
// and polls its port until it accepts a connection. The Nginx holder stops and reaps the process
// and removes the tree when it goes out of scope, including after a failed start. The test runs
// the same requests over HTTP/2 and then HTTP/1.1, each with its own nginx and client. It then
// matches connection numbers across access-log lines.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Writes the certificate and private key of standin::server_identity(true) as PEM files for
// nginx's ssl_certificate and ssl_certificate_key. The key is written with no cipher and no
// passphrase, so nginx can load it without a prompt.
void write_pem(const fs::path& cert, const fs::path& key) {
    auto id = standin::server_identity(true);
    std::FILE* f = std::fopen(cert.c_str(), "w");
    PEM_write_X509(f, id.cert);
    std::fclose(f);
    f = std::fopen(key.c_str(), "w");
    PEM_write_PrivateKey(f, id.key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
}

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, because the
// stream fails and the iterator range is empty.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Owns one spawned nginx and its temporary directory. A pid of -1 means there is no process to
// stop, either because it was never started or because it was already reaped.
struct Nginx {
    fs::path dir;
    int port = 0;
    pid_t pid = -1;
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port); }
    // SIGTERM and then a blocking waitpid, so no zombie is left before the files go. remove_all
    // takes an error_code so this destructor does not throw.
    ~Nginx() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// nginx in the foreground on a free port, offering HTTP/2 or not: static files, a chunked
// rewrite of one, a redirect, a proxy to `upstream`; at most `per_connection` requests on one
// connection.
std::unique_ptr<Nginx> start_nginx(const std::string& upstream, int per_connection, bool http2) {
    auto n = std::make_unique<Nginx>();
    n->dir = support::make_temp_dir("kam-nginx");
    fs::create_directories(n->dir / "www/files");
    fs::create_directories(n->dir / "tmp");
    std::string big;
    // The body comes to about 429 kB. For example, the 30000 lines from 10000 to 39999 are 11
    // bytes each. That is far more than one 16 KiB TLS record or HTTP/2 frame, so the client has
    // to join a body from many pieces.
    for (int i = 0; i < 40000; ++i) big += "line " + std::to_string(i) + "\n";
    std::ofstream(n->dir / "www/files/big.txt") << big;
    std::ofstream(n->dir / "www/files/small.txt") << "one small file\n";
    write_pem(n->dir / "cert.pem", n->dir / "key.pem");
    n->port = free_port();
    const std::string d = n->dir.string();
    // daemon off and master_process off keep the spawned process itself serving, so SIGTERM to pid
    // reaches nginx directly. Format c puts $connection first, which gives access_log() its
    // fields: [0] connection, [1] protocol, [2] method, [3] URI, [4] status. keepalive_requests
    // caps the requests on one connection. The sub_filter on /chunked/ changes the body after its
    // length is known, so the reply goes out without Content-Length. The trailing slash in
    // proxy_pass maps /up/echo to the upstream's /echo.
    std::ofstream(n->dir / "nginx.conf")
        << "daemon off; master_process off; worker_processes 1; pid " << d << "/nginx.pid;\n"
        << "error_log " << d << "/error.log;\nevents {}\nhttp {\n"
        << "  log_format c '$connection $server_protocol $request_method $request_uri $status';\n"
        << "  access_log " << d << "/access.log c;\n"
        << "  client_body_temp_path " << d << "/tmp; proxy_temp_path " << d << "/tmp;\n"
        << "  fastcgi_temp_path " << d << "/tmp; uwsgi_temp_path " << d << "/tmp; scgi_temp_path " << d << "/tmp;\n"
        << "  keepalive_requests " << per_connection << ";\n"
        << "  server {\n    listen 127.0.0.1:" << n->port << " ssl" << (http2 ? " http2" : "") << ";\n"
        << "    ssl_certificate " << d << "/cert.pem; ssl_certificate_key " << d << "/key.pem;\n"
        << "    root " << d << "/www;\n"
        << "    location /files/ {}\n"
        << "    location /chunked/ { alias " << d << "/www/files/; sub_filter 'small' 'SMALL'; sub_filter_once off;"
        << " sub_filter_types *; }\n"
        << "    location = /moved { return 307 /files/small.txt; }\n"
        << "    location /up/ { proxy_pass " << upstream << "/; proxy_ssl_verify off; }\n"
        << "  }\n}\n";
    // -p and -c keep every relative path and the config in the temporary tree, and -e sends the
    // early error log there too.
    std::vector<std::string> args = {"/usr/sbin/nginx", "-p", d, "-c", d + "/nginx.conf", "-e", d + "/error.log"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The test's own environment is passed through environ. On failure the holder is destroyed on
    // return.
    if (posix_spawn(&n->pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return nullptr;
    // Until it takes connections, or it ends.
    for (int i = 0; i < 3000; ++i) {
        if (runtime::tcp_connect("127.0.0.1", static_cast<std::uint16_t>(n->port),
                                 std::chrono::steady_clock::now() + std::chrono::seconds(1)))
            return n;
        // With WNOHANG, waitpid answers 0 while nginx runs. Answering pid means nginx already
        // ended, for example on a bad config. Its pid is cleared so the destructor does not signal
        // or wait for a reaped process.
        if (waitpid(n->pid, nullptr, WNOHANG) == n->pid) {
            n->pid = -1;
            ADD_FAILURE() << "nginx ended: " << read(n->dir / "error.log");
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

// Each line of the access log: connection number, protocol, method, path, status.
std::vector<std::vector<std::string>> access_log(const Nginx& n) {
    // Splits each line on whitespace. The test indexes the fields directly, relying on the
    // five-field format c.
    std::vector<std::vector<std::string>> out;
    std::istringstream in(read(n.dir / "access.log"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        out.push_back(w);
    }
    return out;
}

// One client speaks one version to one origin: HTTP/2 where nginx offers it, else HTTP/1.1;
// its requests share a connection until nginx ends it, and the next goes on a new one.
TEST(HttpNginx, RequestsGetNginxsRepliesInTheVersionItOffers) {
    ASSERT_TRUE(fs::exists("/usr/sbin/nginx")) << "scripts/deps installs nginx";
    auto up = standin::start();
    // The upstream that /up/ proxies to. It answers "got " followed by the request body, which
    // makes the POST's body visible end to end.
    standin::route(*up, "POST", "/echo", [](const standin::Seen& q) {
        return standin::Reply{200, {}, "got " + q.body};
    });
    for (const bool http2 : {true, false}) {
        const std::string version = http2 ? "HTTP/2.0" : "HTTP/1.1";
        SCOPED_TRACE(version);
        // At most 4 requests per connection. The sequence below is built so that the fourth
        // request is the last one on the first connection.
        auto n = start_nginx(standin::origin(*up), 4, http2);
        ASSERT_TRUE(n);
        // The client trusts the test CA file, which is what lets it accept the certificate that
        // write_pem gave nginx.
        auto c = http::make_client({"KaM-Launcher/0.1.27", standin::test_ca().cert_file});
        ASSERT_TRUE(c) << c.error().message;

        const std::string big = read(n->dir / "www/files/big.txt");
        struct Case {
            const char* method;
            const char* path;
            std::optional<std::string> body;
            std::string reply;
        };
        // Seven log lines are expected. They are big.txt, chunked, the 307 for /moved and its
        // followed GET /files/small.txt (four, which ends connection one), then POST /up/echo, GET
        // /files/small.txt and the final chunked request below (three, on a second connection).
        const std::vector<Case> cases = {
            {"GET", "/files/big.txt", std::nullopt, big},
            {"GET", "/chunked/small.txt", std::nullopt, "one SMALL file\n"},
            {"GET", "/moved", std::nullopt, "one small file\n"},  // the redirect and its target: nginx ends it after
            {"POST", "/up/echo", "a body", "got a body"},
            {"GET", "/files/small.txt", std::nullopt, "one small file\n"},
        };
        for (const auto& k : cases) {
            SCOPED_TRACE(std::string(k.method) + " " + k.path);
            http::Request q;
            q.method = k.method;
            q.url = n->origin() + k.path;
            q.body = k.body;
            // A 200 with the small file's body for /moved shows that send follows the 307 itself.
            auto r = http::send(*c, q);
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(r->status, 200);
            EXPECT_EQ(r->body, k.reply);
        }
        http::Request small;
        small.url = n->origin() + "/chunked/small.txt";
        auto chunked = http::send(*c, small);
        ASSERT_TRUE(chunked);
        EXPECT_FALSE(chunked->header("content-length")) << "nginx rewrote it without a length";

        // nginx logs a request once its reply went out.
        auto log = access_log(*n);
        // Waits up to about 30 s for all seven lines, since the client can hold a reply before
        // nginx has written its log line.
        for (int i = 0; i < 3000 && log.size() < 7; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            log = access_log(*n);
        }
        ASSERT_EQ(log.size(), 7u) << read(n->dir / "access.log");
        for (const auto& line : log) EXPECT_EQ(line[1], version) << "one version to one origin";
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(log[i][0], log[0][0]) << "the first four on one connection";
        EXPECT_EQ(log[3][2] + " " + log[3][3], "GET /files/small.txt");
        EXPECT_NE(log[4][0], log[0][0]) << "nginx ended that connection: the next went on a new one";
        EXPECT_EQ(log[4][2] + " " + log[4][3], "POST /up/echo");
        EXPECT_EQ(log[6][0], log[4][0]) << "and stayed on it";
    }
}

}  // namespace
