// The page policy on the app's HTML: no network request of the page's own reaches a server;
// images load over https only.
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "harness.hpp"
#include "platform/runtime/process.hpp"

namespace {

using nlohmann::json;

// Handler threads of both servers add paths while the test thread reads them, so each access holds
// the mutex; get returns a copy that the test can inspect without the lock.
struct Logged {
    std::mutex m;
    std::vector<std::string> paths;
    void add(const std::string& p) {
        std::lock_guard g(m);
        paths.push_back(p);
    }
    std::vector<std::string> get() {
        std::lock_guard g(m);
        return paths;
    }
};

// The length is given explicitly because the literal holds NUL bytes; built from the bare pointer,
// the string would stop at the first of them.
const std::string png_1x1 = std::string(
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9c"
    "c\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d\0\0\0\0IEND\xae"
    "B`\x82",
    70);

// A template so the same routes serve both httplib::Server and httplib::SSLServer. Every GET and
// POST path is logged before the answer. The CORS header lets a request that did get out resolve
// in the page, so a page-side failure comes from the policy and not from cross-origin rules.
template <class S>
void routes(S& server, Logged& log) {
    server.Get(".*", [&log](const httplib::Request& req, httplib::Response& res) {
        log.add(req.path);
        res.set_header("Access-Control-Allow-Origin", "*");
        res.set_content(png_1x1, "image/png");
    });
    server.Post(".*", [&log](const httplib::Request& req, httplib::Response& res) {
        log.add(req.path);
        res.set_header("Access-Control-Allow-Origin", "*");
        res.set_content("{}", "application/json");
    });
}

struct Servers {
    std::filesystem::path dir;
    Logged plain_log, tls_log;
    httplib::Server plain;
    std::unique_ptr<httplib::SSLServer> tls;
    int plain_port = 0, tls_port = 0;
    std::thread a, b;

    // The certificate files must exist before the SSLServer is built from them. Binding to any
    // port happens before the listen threads start, so the ports are known by the time http() and
    // https() build URLs.
    Servers() {
        dir = std::filesystem::temp_directory_path() / ("kam-policy-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        auto made = runtime::run_captured(runtime::Spec{
            "openssl",
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
             "subjectAltName=IP:127.0.0.1", "-keyout", (dir / "key.pem").string(), "-out", (dir / "cert.pem").string()},
            {},
            runtime::Stream::pipe,
            runtime::Stream::pipe});
        EXPECT_TRUE(made && made->exit.ok());
        tls = std::make_unique<httplib::SSLServer>((dir / "cert.pem").c_str(), (dir / "key.pem").c_str());
        routes(plain, plain_log);
        routes(*tls, tls_log);
        plain_port = plain.bind_to_any_port("127.0.0.1");
        tls_port = tls->bind_to_any_port("127.0.0.1");
        a = std::thread([this] { plain.listen_after_bind(); });
        b = std::thread([this] { tls->listen_after_bind(); });
        // The web view trusts this one certificate for this host (as it would a public one).
        GTlsCertificate* cert = g_tls_certificate_new_from_file((dir / "cert.pem").c_str(), nullptr);
        EXPECT_NE(cert, nullptr);
        // The exception is granted on the app windows' context, the one that loads the pages under
        // test.
        webkit_web_context_allow_tls_certificate_for_host(app::layer().app_context, cert, "127.0.0.1");
        g_object_unref(cert);
    }
    // The servers are stopped before joining, since listen_after_bind only returns once its server
    // stops.
    ~Servers() {
        plain.stop();
        tls->stop();
        a.join();
        b.join();
        std::filesystem::remove_all(dir);
    }
    std::string http(const std::string& p) { return "http://127.0.0.1:" + std::to_string(plain_port) + p; }
    std::string https(const std::string& p) { return "https://127.0.0.1:" + std::to_string(tls_port) + p; }
};

bool no_grant(std::string_view, std::string_view, bool) {
    return false;
}

// Loads an image and says whether it loaded.
std::string image_probe(const std::string& url) {
    return "return await new Promise((done) => { const i = new Image(); i.onload = () => done('loaded');"
           " i.onerror = () => done('failed'); i.src = " +
           json(url).dump() + "; });";
}

// Any rejection of fetch, including one by the policy, yields 'blocked'; whether the request
// actually left is read from the server logs.
std::string fetch_probe(const std::string& url, const std::string& method) {
    return "try { await fetch(" + json(url).dump() + ", {method: '" + method +
           "'}); return 'reached'; } catch (e) { return 'blocked'; }";
}

class Policy : public ::testing::Test {
protected:
    void SetUp() override {
        // start_layer acts only on its first call in a process, so every test here runs under the
        // policy set by whichever SetUp ran first.
        ui::start_layer(no_grant, context::content_security_policy(app::bridge_origin));
        ui::page("/index.html", "<!doctype html><html><body>with policy</body></html>", true);
        ui::page("/bare.html", "<!doctype html><html><body>no policy</body></html>", false);
        // Each command gets the same fixed reply, so the page can tell an answer that came through
        // the dispatcher.
        ui::world().dispatch = [](app::Call& c) {
            c.reply(nlohmann::json("through the bridge"));
            return true;
        };
    }
};

TEST_F(Policy, PageFetchNeverReachesAServer) {
    Servers s;
    ui::open_window("main");
    for (std::string method : {"GET", "POST"}) {
        // value_or(json()) turns a failed or timed-out script into null, which fails the
        // comparison instead of throwing.
        EXPECT_EQ(ui::js("main", fetch_probe(s.http("/fetch-" + method), method)).value_or(json()), "blocked");
        EXPECT_EQ(ui::js("main", fetch_probe(s.https("/fetch-" + method), method)).value_or(json()), "blocked");
    }
    // The bridge still works under the same policy.
    auto r = ui::js("main", "return await window.__KAM_IPC__.invoke('x', {});");
    EXPECT_EQ(r.value_or(json()), "through the bridge");
    // An image the policy lets through goes out after every fetch above: once it has come,
    // it is the only request either server saw.
    EXPECT_EQ(ui::js("main", image_probe(s.https("/after.png"))).value_or(json()), "loaded");
    // The image was requested after both fetches, so by the time it loaded an escaped fetch would
    // already have been logged.
    EXPECT_TRUE(s.plain_log.get().empty());
    EXPECT_EQ(s.tls_log.get(), std::vector<std::string>{"/after.png"});
}

TEST_F(Policy, WithoutThePolicyTheSameFetchWouldReachTheServer) {
    // Shows the check above can see a request that got through.
    Servers s;
    ui::open_window("main", "bare.html");
    (void)ui::js("main", fetch_probe(s.http("/fetch"), "GET"));  // what counts is the server's log
    EXPECT_TRUE(ui::wait_until([&] { return !s.plain_log.get().empty(); }, std::chrono::seconds(20)));
}

TEST_F(Policy, ImagesLoadOverHttpsOnly) {
    Servers s;
    ui::open_window("main");
    // An image over plain http fails under the policy, while https and data: URLs load. Only the
    // https request reaches a server.
    EXPECT_EQ(ui::js("main", image_probe(s.http("/plain.png"))).value_or(json()), "failed");
    EXPECT_EQ(ui::js("main", image_probe(s.https("/tls.png"))).value_or(json()), "loaded");
    EXPECT_EQ(
        ui::js(
            "main",
            image_probe("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/"
                        "iZk9HQAAAABJRU5ErkJggg=="))
            .value_or(json()),
        "loaded");
    EXPECT_TRUE(s.plain_log.get().empty());
    EXPECT_EQ(s.tls_log.get(), std::vector<std::string>{"/tls.png"});
}

}  // namespace
