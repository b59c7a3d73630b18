// The HTTPS client against real stand-in servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/http/client.hpp"
#include "standin/raw.hpp"
#include "standin/relay.hpp"
#include "standin/standin.hpp"
#include "support/closed_origin.hpp"

namespace {

// This is the user agent every request must carry, including each redirect hop.
const std::string ua = "KaM-Launcher/0.1.27";

// Each call makes a new client that trusts the test CA file. Tests that need one connection pool
// keep a single client; CopiesShareConnections counts on this.
http::Client client() {
    auto c = http::make_client({ua, standin::test_ca().cert_file});
    EXPECT_TRUE(c.has_value()) << c.error().message;
    return *c;
}

// Builds a GET request with only the URL set; every other field keeps its default.
http::Request get(std::string url) {
    http::Request r;
    r.url = std::move(url);
    return r;
}

// /a redirects to /b. The reply reports the final URL, and the server log holds both requests,
// each carrying the user agent.
TEST(HttpClient, SendsUserAgentOnEveryRequestRedirectsIncluded) {
    auto s = standin::start();
    standin::route_static(*s, "/a", standin::redirect("/b"));
    standin::route_static(*s, "/b", {200, {}, "fine"});
    auto r = http::send(client(), get(standin::origin(*s) + "/a"));
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "fine");
    EXPECT_EQ(r->url, standin::origin(*s) + "/b");
    auto seen = standin::log(*s);
    ASSERT_EQ(seen.size(), 2u);
    for (auto& q : seen) EXPECT_EQ(q.headers["user-agent"], ua) << q.path;
}

TEST(HttpClient, RefusesCertificatesOfUnknownCas) {
    // This server's certificate comes from a CA the client does not trust. The handshake fails
    // before any HTTP request, so the log stays empty.
    auto untrusted = standin::start({.trusted_ca = false});
    standin::route_static(*untrusted, "/", {200, {}, "x"});
    auto r = http::send(client(), get(standin::origin(*untrusted) + "/"));
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().message.empty());
    EXPECT_TRUE(standin::log(*untrusted).empty());

    // The system store alone does not know the test CA either.
    auto trusted = standin::start();
    // An empty CA file leaves only the system store, which does not know the test CA, so only the
    // client with the test CA succeeds.
    auto plain = http::make_client({ua, ""});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(http::send(*plain, get(standin::origin(*trusted) + "/")));
    EXPECT_TRUE(http::send(client(), get(standin::origin(*trusted) + "/")));
}

TEST(HttpClient, SpeaksHttpsOnlyRedirectsIncluded) {
    auto s = standin::start();
    // The redirect target uses plain http on the same port.
    standin::route_static(*s, "/down",
                          standin::redirect("http://127.0.0.1:" + std::to_string(standin::port(*s)) + "/x"));
    auto c = client();
    auto direct = http::send(c, get("http://127.0.0.1:" + std::to_string(standin::port(*s)) + "/x"));
    EXPECT_FALSE(direct);
    auto redirected = http::send(c, get(standin::origin(*s) + "/down"));
    ASSERT_FALSE(redirected);
    // The log holds only /down, so the plain-http target of the redirect was never requested. The
    // error names https.
    EXPECT_NE(redirected.error().message.find("https"), std::string::npos) << redirected.error().message;
    auto seen = standin::log(*s);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/down");
}

// A request with a sensitive header follows redirects on its own origin only; one to another
// origin, whatever its status, fails and nothing reaches that origin.
TEST(HttpClient, SensitiveHeadersStayOnTheirOrigin) {
    auto home = standin::start();
    auto other = standin::start();
    standin::route_static(*home, "/same", standin::redirect("/end"));
    // The 307 here and the 302 at /away302 show that the refusal does not depend on the redirect
    // code.
    standin::route_static(*home, "/away", standin::redirect(standin::origin(*other) + "/end", 307));
    standin::route_static(*home, "/end", {200, {}, ""});
    standin::route_static(*other, "/end", {200, {}, ""});
    // Same host and scheme on another port is another origin.
    standin::route_static(*home, "/localhost",
                          standin::redirect("https://localhost:" + std::to_string(standin::port(*home)) + "/end"));

    standin::route_static(*home, "/away302", standin::redirect(standin::origin(*other) + "/end", 302));

    // home_requests and other_requests are how many requests each server logged for the case. For
    // example, /same sensitive gives 2 and 0 (/same, then /end). /away sensitive fails after one
    // home request with 0 elsewhere, while /away plain follows and gives 1 and 1.
    struct Case {
        std::string path;
        bool sensitive;
        bool ok;
        int home_requests;
        int other_requests;
    } cases[] = {
        {"/same", true, true, 2, 0},       {"/away", true, false, 1, 0}, {"/away302", true, false, 1, 0},
        {"/localhost", true, false, 1, 0}, {"/away", false, true, 1, 1}, {"/away302", false, true, 1, 1},
    };
    auto c = client();
    for (auto& k : cases) {
        SCOPED_TRACE(k.path + (k.sensitive ? " sensitive" : " plain"));
        standin::clear_log(*home);
        standin::clear_log(*other);
        auto req = get(standin::origin(*home) + k.path);
        // The third field marks only authorization as sensitive; x-plain is sent without the flag.
        req.headers.push_back({"authorization", "Bearer secret-token", k.sensitive});
        req.headers.push_back({"x-plain", "kept"});
        auto r = http::send(c, req);
        ASSERT_EQ(r.has_value(), k.ok) << (r ? r->url : r.error().message);
        if (!r) {
            EXPECT_NE(r.error().message.find("another origin"), std::string::npos) << r.error().message;
            EXPECT_EQ(r.error().message.find("secret-token"), std::string::npos);
        }
        auto home_seen = standin::log(*home);
        EXPECT_EQ(home_seen.size(), static_cast<std::size_t>(k.home_requests));
        EXPECT_EQ(standin::log(*other).size(), static_cast<std::size_t>(k.other_requests));
        // Every request that home saw carried both headers, including a followed same-origin hop.
        for (auto& q : home_seen) {
            EXPECT_EQ(q.headers["authorization"], "Bearer secret-token");
            EXPECT_EQ(q.headers["x-plain"], "kept");
        }
    }
}

// The three failures are an untrusted certificate, a closed port and plain http. None of their
// error texts may contain the token.
TEST(HttpClient, ErrorTextsNeverShowSensitiveValues) {
    auto s = standin::start({.trusted_ca = false});
    for (std::string url :
         {standin::origin(*s) + "/", std::string("https://127.0.0.1:1/"), std::string("http://127.0.0.1/")}) {
        auto req = get(url);
        req.headers.push_back({"authorization", "Bearer secret-token", true});
        auto r = http::send(client(), req);
        ASSERT_FALSE(r) << url;
        EXPECT_EQ(r.error().message.find("secret-token"), std::string::npos) << r.error().message;
    }
}

TEST(HttpClient, StalledAndSilentServersFailWithinTheStallLimit) {
    auto s = standin::start();
    // /stall holds its 10000 bytes for five minutes, and /silent never answers. With a
    // stall_timeout of 1500 ms, both must fail with "stalled".
    standin::route_static(*s, "/stall",
                          {200, {}, std::string(10000, 'x'), std::chrono::minutes(5), standin::Fault::stall});
    standin::route_static(*s, "/silent", {200, {}, "x", {}, standin::Fault::no_answer});
    auto c = client();
    for (std::string path : {"/stall", "/silent"}) {
        auto req = get(standin::origin(*s) + path);
        req.stall_timeout = std::chrono::milliseconds(1500);
        auto t0 = std::chrono::steady_clock::now();
        auto r = http::send(c, req);
        auto took = std::chrono::steady_clock::now() - t0;
        ASSERT_FALSE(r) << path;
        EXPECT_NE(r.error().message.find("stalled"), std::string::npos) << r.error().message;
        EXPECT_LT(took, std::chrono::seconds(60)) << path;  // far below the server's five minutes
    }
}

// A byte now and then resets the stall limit but not the low-speed limit: such a transfer
// fails within a few stall windows instead of lasting as long as the server likes. The limit is
// bytes per second, counted over the window: with a window of several seconds, a drip below
// the limit per second still fails although the window saw more bytes than the limit.
TEST(HttpClient, SlowDripsFailOnTheLowSpeedLimit) {
    using std::chrono::milliseconds;
    // low_speed is bytes per second, and window becomes the stall timeout. too_slow tells whether
    // the transfer must fail.
    struct Row {
        const char* what;
        std::size_t bytes;
        milliseconds per_byte;
        milliseconds window;
        std::uint64_t low_speed;
        bool too_slow;
    };
    // Row one sends a byte every 300 ms, about 3 bytes a second against 1024. Row two sends one
    // every 20 ms, about 50 a second; a 4 s window sees about 200 bytes, which is above 100, yet
    // it fails. Row three sends about 100 a second against 20, and its 800 bytes take about 8 s.
    const Row rows[] = {
        {"a byte every 300 ms", 200, milliseconds(300), milliseconds(1000), 1024, true},
        {"about 50 bytes a second against 100, over 4 s", 2000, milliseconds(20), milliseconds(4000), 100, true},
        // Longer than its window, which leaves a crowded machine room for the handshake.
        {"about 100 bytes a second against 20, over 4 s", 800, milliseconds(10), milliseconds(4000), 20, false},
    };
    auto s = standin::start();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The row's index gives each row its own route, /drip0 to /drip2.
        const std::string path = "/drip" + std::to_string(&row - rows);
        standin::route_static(*s, path, {200, {}, std::string(row.bytes, 'x'), row.per_byte, standin::Fault::drip});
        auto req = get(standin::origin(*s) + path);
        req.stall_timeout = row.window;
        req.low_speed = row.low_speed;
        auto t0 = std::chrono::steady_clock::now();
        auto r = http::send(client(), req);
        auto took = std::chrono::steady_clock::now() - t0;
        if (!row.too_slow) {
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(r->body.size(), row.bytes);
            continue;
        }
        ASSERT_FALSE(r) << "the drip was accepted";
        EXPECT_NE(r.error().message.find("too slow"), std::string::npos) << r.error().message;
        EXPECT_LT(took, std::chrono::seconds(30));  // far below the time the drip would last
    }
}

TEST(HttpClient, CollectedBodiesHaveALimit) {
    auto s = standin::start();
    standin::route_static(*s, "/big", {200, {}, std::string(100000, 'x')});
    auto c = client();
    auto req = get(standin::origin(*s) + "/big");
    // max_body is inclusive: a body of 100000 bytes fails against 99999 and passes against 100000.
    req.max_body = 99999;
    auto over = http::send(c, req);
    ASSERT_FALSE(over);
    EXPECT_NE(over.error().message.find("larger than 99999 bytes"), std::string::npos) << over.error().message;
    req.max_body = 100000;
    auto at = http::send(c, req);
    ASSERT_TRUE(at) << at.error().message;
    EXPECT_EQ(at->body.size(), 100000u);
}

TEST(HttpClient, CancelStopsATransfer) {
    auto s = standin::start();
    standin::route_static(*s, "/silent", {200, {}, "x", {}, standin::Fault::no_answer});
    std::atomic<bool> cancel{false};
    auto req = get(standin::origin(*s) + "/silent");
    req.cancel = &cancel;
    // The thread waits until the server has logged the request, so the cancel comes during the
    // transfer and not before it starts.
    std::thread t([&] {
        while (standin::log(*s).empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        cancel = true;
    });
    auto r = http::send(client(), req);
    t.join();
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("cancelled"), std::string::npos) << r.error().message;
}

TEST(HttpClient, CopiesShareConnections) {
    auto s = standin::start();
    standin::route_static(*s, "/", {200, {}, "x"});
    auto a = client();
    // A copy of a Client shares its pool. Six alternating sends use one connection, while a
    // separately made client opens a second.
    http::Client b = a;
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(http::send(i % 2 ? a : b, get(standin::origin(*s) + "/")));
    EXPECT_EQ(standin::log(*s).size(), 6u);
    EXPECT_EQ(standin::connections(*s), 1);

    auto fresh = client();  // a separate client has its own pool
    ASSERT_TRUE(http::send(fresh, get(standin::origin(*s) + "/")));
    EXPECT_EQ(standin::connections(*s), 2);
}

// Requests to one origin after another, as the sign-in goes from host to host, each keep
// their connection for the next request to that origin, however many origins come between.
TEST(HttpClient, EachOriginKeepsItsConnectionWhileOthersAreAsked) {
    // Seven hosts are asked in turn, twice over. Each host accepting only one connection means the
    // client kept all seven connections open while the other six were asked.
    std::vector<std::shared_ptr<standin::Server>> hosts;
    for (int i = 0; i < 7; ++i) {
        hosts.push_back(standin::start());
        standin::route_static(*hosts.back(), "/", {200, {}, "x"});
    }
    auto c = client();
    for (int round = 0; round < 2; ++round)
        for (auto& h : hosts) ASSERT_TRUE(http::send(c, get(standin::origin(*h) + "/")));
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        EXPECT_EQ(standin::log(*hosts[i]).size(), 2u);
        EXPECT_EQ(standin::accepted(*hosts[i]), 1) << "host " << i;
    }
}

// A kept-alive connection that the server closed while it waited, or closes as the request
// goes out, leaves the request to a connection of its own: it reaches the server once.
TEST(HttpClient, AKeptConnectionTheServerClosedLeavesTheRequestAsItWas) {
    auto s = standin::start();
    // /token echoes the request body, so the reply shows the body arrived intact.
    standin::route(*s, "POST", "/token", [](const standin::Seen& q) { return standin::Reply{200, {}, q.body}; });
    standin::route_static(*s, "/", {200, {}, "x"});
    struct Case {
        const char* name;
        void (*cut)(standin::Relay&);
    };
    for (const Case& k : {Case{"closed while it waited", standin::cut_open},
                          Case{"closed as the request went out", standin::cut_next_sender}}) {
        SCOPED_TRACE(k.name);
        // A relay sits between the client and the server and cuts the client's kept connection.
        // The server never sees that connection close.
        auto relay = standin::start_relay({.target_port = standin::port(*s)});
        const auto origin = "https://127.0.0.1:" + std::to_string(standin::port(*relay));
        auto c = client();
        ASSERT_TRUE(http::send(c, get(origin + "/")));
        standin::clear_log(*s);
        k.cut(*relay);
        // After the cut, the form request reaches the server once (log of 1) on a second relay
        // connection (accepted 2) and still gets its echo.
        auto r = http::send(c, http::form_request(origin + "/token", {{"code", "c1"}}));
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->body, "code=c1");
        EXPECT_EQ(standin::log(*s).size(), 1u) << "sent once";
        EXPECT_EQ(standin::accepted(*relay), 2) << "on a connection of its own";
    }

    // Nothing listens: the request fails with curl's words.
    ClosedOrigin closed;
    auto r = http::send(client(), get(closed.origin() + "/"));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("Couldn't connect to server"), std::string::npos) << r.error().message;
}

// A POST that the server reads and then leaves without a reply byte goes out once and fails: a
// one-time code or a queue entry is never sent twice.
TEST(HttpClient, APostTheServerDropsUnansweredIsSentOnceAndFails) {
    // The raw server is given an empty reply: it reads the request and answers nothing.
    auto raw = standin::start_raw("");
    auto r = http::send(client(), http::form_request(standin::origin(*raw) + "/token", {{"code", "once"}}));
    ASSERT_FALSE(r) << r->status;
    EXPECT_NE(r.error().message.find("Empty reply from server"), std::string::npos) << r.error().message;
    const auto got = standin::received(*raw);
    // One connection and one request prove the POST was not sent again after the empty reply.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].starts_with("POST /token HTTP/1.1\r\n")) << got[0];
    EXPECT_TRUE(got[0].ends_with("\r\n\r\ncode=once")) << got[0];
    EXPECT_EQ(standin::accepted(*raw), 1);
}

// A header or a URL that would change the request on the wire fails before a byte is sent,
// collected or streamed, with one text that shows neither (either may hold a token).
TEST(HttpClient, ControlCharactersInHeadersOrTheUrlFailBeforeAnythingIsSent) {
    // This raw server answers every request with "ok". Its accepted count shows whether any row
    // reached it.
    auto raw = standin::start_raw("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    const auto origin = standin::origin(*raw);
    using namespace std::string_literals;
    struct Row {
        const char* what;
        std::string path;
        http::Header header;
    };
    // The s literals keep an embedded NUL that a plain C string would cut short. The rows cover
    // CR, LF and NUL in header values, header names and the URL, plus a tab, \x01 and DEL in the
    // URL.
    const Row rows[] = {
        {"CR LF in a value", "/ok", {"authorization", "Bearer t\r\nX-Injected: 1", true}},
        {"LF in a value", "/ok", {"x-a", "a\nb"}},
        {"CR in a value", "/ok", {"x-a", "a\rb"}},
        {"NUL in a value", "/ok", {"authorization", "Bearer t\0rest"s, true}},
        {"CR LF in a name", "/ok", {"x-a\r\nx-b", "v"}},
        {"LF in a name", "/ok", {"x-a\n", "v"}},
        {"NUL in a name", "/ok", {"x-a\0b"s, "v"}},
        {"NUL in the URL", "/ok\0/more"s, {"x-a", "v"}},
        {"CR LF in the URL", "/ok\r\nX-Injected: 1", {"x-a", "v"}},
        {"tab in the URL", "/o\tk", {"x-a", "v"}},
        {"a control character in the query", "/ok?a=\x01", {"x-a", "v"}},
        {"DEL in the URL", "/ok\x7f", {"x-a", "v"}},
    };
    auto c = client();
    // No head handler is given, and the body handler accepts every block; a row must fail before
    // either could run.
    const http::StreamHandlers ignore{nullptr, [](std::string_view) { return true; }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto q = get(origin + row.path);
        q.headers = {row.header};
        auto sent = http::send(c, q);
        ASSERT_FALSE(sent) << sent->status;
        // Every row gets the same fixed text, and stream must return exactly what send did.
        EXPECT_EQ(sent.error().message, "request refused: a control character in a header or the URL");
        auto streamed = http::stream(c, q, ignore);
        ASSERT_FALSE(streamed);
        EXPECT_EQ(streamed.error().message, sent.error().message);
        // accepted is counted across rows, so it staying 0 covers every earlier row too.
        EXPECT_EQ(standin::accepted(*raw), 0) << "nothing reached the server";
    }

    // The same request without them reaches the server byte for byte as it was given.
    auto q = get(origin + "/ok?a=%01");
    q.headers = {{"authorization", "Bearer t", true}};
    auto r = http::send(c, q);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->body, "ok");
    const auto got = standin::received(*raw);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].starts_with("GET /ok?a=%01 HTTP/1.1\r\n")) << got[0];
    EXPECT_NE(got[0].find("\r\nauthorization: Bearer t\r\n"), std::string::npos) << got[0];
}

// A reply that breaks off, stalls or runs too long fails on a kept-alive connection as on a new
// one; none counts as a reply, and the client goes on.
TEST(HttpClient, RepliesOnAKeptConnectionKeepTheLimits) {
    auto s = standin::start();
    // /drop breaks off mid-body, /stall holds for 30 s, and /large sends 5000 bytes against a
    // limit of 4096.
    standin::route_static(*s, "/drop", {200, {}, std::string(4000, 'd'), {}, standin::Fault::drop_mid_body});
    standin::route_static(*s, "/stall",
                          {200, {}, std::string(1000, 's'), std::chrono::seconds(30), standin::Fault::stall});
    standin::route_static(*s, "/large", {200, {}, std::string(5000, 'l')});
    standin::route_static(*s, "/fine", {200, {}, "fine"});
    struct Case {
        const char* path;
        const char* text;
    };
    for (const Case& k :
         {Case{"/drop", "transfer closed with"}, Case{"/stall", "transfer stalled: nothing received for 1 s"},
          Case{"/large", "reply body larger than 4096 bytes"}}) {
        SCOPED_TRACE(k.path);
        // A fresh client per case sends /fine first, so the faulty request goes over the
        // connection kept from it.
        auto c = client();
        ASSERT_TRUE(http::send(c, get(standin::origin(*s) + "/fine")));
        auto q = get(standin::origin(*s) + k.path);
        q.stall_timeout = std::chrono::seconds(1);
        // low_speed is 0 here, and the text expected for /stall is the stall limit's, "nothing
        // received for 1 s".
        q.low_speed = 0;
        q.max_body = 4096;
        auto r = http::send(c, q);
        ASSERT_FALSE(r) << r->status;
        EXPECT_NE(r.error().message.find(k.text), std::string::npos) << r.error().message;
        EXPECT_TRUE(http::send(c, get(standin::origin(*s) + "/fine"))) << "the client goes on";
    }
}

// Sixteen threads each send 25 requests on one client, 400 in all. The body echoes the path, so a
// reply paired with the wrong request is not counted.
TEST(HttpClient, ManyThreadsShareOneClient) {
    auto s = standin::start();
    standin::route(*s, "GET", "/f/*", [](const standin::Seen& q) { return standin::Reply{200, {}, q.path}; });
    auto c = client();
    constexpr int threads = 16, each = 25;
    std::atomic<int> good{0};
    std::vector<std::thread> ts;
    for (int t = 0; t < threads; ++t)
        ts.emplace_back([&, t] {
            for (int i = 0; i < each; ++i) {
                std::string path = "/f/" + std::to_string(t) + "-" + std::to_string(i);
                auto r = http::send(c, get(standin::origin(*s) + path));
                if (r && r->status == 200 && r->body == path) ++good;
            }
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(good, threads * each);
    // There are never more connections than threads.
    EXPECT_LE(standin::connections(*s), threads);
}

TEST(HttpClient, StreamsHeadAndBlocks) {
    auto s = standin::start();
    std::string big(300000, 'k');
    standin::route_static(*s, "/big", {200, {}, big});
    // /moved answers with a 301 to /big. The head handler must run once, for the final 200, with
    // the length 300000.
    standin::route_static(*s, "/moved", standin::redirect("/big", 301));
    standin::route_static(*s, "/cut", {200, {}, big, {}, standin::Fault::drop_mid_body});
    standin::route_static(*s, "/missing", {404, {}, "gone"});
    auto c = client();

    long head_status = 0;
    std::optional<std::uint64_t> head_len;
    int heads = 0;
    std::string got;
    http::StreamHandlers h{[&](long st, std::optional<std::uint64_t> n) {
                               ++heads;
                               head_status = st;
                               head_len = n;
                               return true;
                           },
                           [&](std::string_view b) {
                               got += b;
                               return true;
                           }};
    auto r = http::stream(c, get(standin::origin(*s) + "/moved"), h);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, 200);
    EXPECT_EQ(heads, 1);  // the redirect's head is not delivered
    EXPECT_EQ(head_status, 200);
    EXPECT_EQ(head_len, big.size());
    EXPECT_EQ(got, big);

    got.clear();
    // A body cut off midway makes stream fail after fewer bytes than the full body.
    EXPECT_FALSE(http::stream(c, get(standin::origin(*s) + "/cut"), h));
    EXPECT_LT(got.size(), big.size());

    // A 404 is not a failure: stream returns the status, and the caller judges it.
    auto missing = http::stream(c, get(standin::origin(*s) + "/missing"), h);
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, 404);

    int blocks = 0;
    // A body handler returning false stops the transfer after its first block, and stream fails.
    http::StreamHandlers stop{nullptr, [&](std::string_view) {
                                  ++blocks;
                                  return false;
                              }};
    EXPECT_FALSE(http::stream(c, get(standin::origin(*s) + "/big"), stop));
    EXPECT_EQ(blocks, 1);
    // A head handler returning false stops the transfer before any block, so blocks stays 1 from
    // the run before.
    http::StreamHandlers refuse{[](long, std::optional<std::uint64_t>) { return false; },
                                [&](std::string_view) {
                                    ++blocks;
                                    return true;
                                }};
    EXPECT_FALSE(http::stream(c, get(standin::origin(*s) + "/big"), refuse));
    EXPECT_EQ(blocks, 1);
}

// A request with a secret body never goes to another origin: a redirect there fails before
// anything is sent, even a 302 or 303 that would drop the body. On its own origin it follows a
// 307 or 308, which keep method and body; a 301, 302 or 303 would resend it as a GET without
// the body, and fails instead. Bodies without secrets follow.
TEST(HttpClient, SecretBodiesStayOnTheirOrigin) {
    auto home = standin::start();
    auto other = standin::start();
    // /awayN redirects with code N to the other origin's /end, and /nearN to its own. On both
    // servers a POST to /end echoes the body, while a GET gets "get".
    for (int code : {301, 302, 303, 307, 308}) {
        standin::route(*home, "POST", "/away" + std::to_string(code), [&, code](const standin::Seen&) {
            return standin::redirect(standin::origin(*other) + "/end", code);
        });
        standin::route(*home, "POST", "/near" + std::to_string(code),
                       [code](const standin::Seen&) { return standin::redirect("/end", code); });
    }
    for (auto* s : {home.get(), other.get()}) {
        standin::route(*s, "POST", "/end", [](const standin::Seen& q) { return standin::Reply{200, {}, q.body}; });
        standin::route_static(*s, "/end", {200, {}, "get"});
    }
    const std::string away = "redirect to another origin refused";
    // For example, /near303 without a secret is resent as a GET and gets "get". /away307 without a
    // secret keeps the POST, so the other origin echoes the body.
    struct Case {
        std::string path;
        bool secret;
        bool sent_away;      // the other origin got a request
        std::string failed;  // the failure's text begins so; empty: it answered
        std::string body;    // of the answer
    } cases[] = {
        {"/away307", true, false, away, ""},
        {"/away308", true, false, away, ""},
        {"/away303", true, false, away, ""},
        {"/away302", true, false, away, ""},
        {"/away303", false, true, "", "get"},
        {"/away302", false, true, "", "get"},
        {"/near307", true, false, "", "refresh_token=secret-refresh"},
        {"/near308", true, false, "", "refresh_token=secret-refresh"},
        {"/near301", true, false, "redirect refused: a 301 would resend", ""},
        {"/near302", true, false, "redirect refused: a 302 would resend", ""},
        {"/near303", true, false, "redirect refused: a 303 would resend", ""},
        {"/near303", false, false, "", "get"},
        {"/away307", false, true, "", "refresh_token=secret-refresh"},
        {"/away308", false, true, "", "refresh_token=secret-refresh"},
    };
    auto c = client();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.path + (k.secret ? " secret" : " plain"));
        standin::clear_log(*home);
        standin::clear_log(*other);
        auto req = http::form_request(standin::origin(*home) + k.path, {{"refresh_token", "secret-refresh"}});
        req.secret_body = k.secret;
        auto r = http::send(c, req);
        if (k.failed.empty()) {
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(r->body, k.body);
        } else {
            ASSERT_FALSE(r) << r->body;
            EXPECT_TRUE(r.error().message.starts_with(k.failed)) << r.error().message;
            // A refused redirect leaves only the first request in home's log.
            EXPECT_EQ(standin::log(*home).size(), 1u) << "nothing followed the redirect";
        }
        const auto seen = standin::log(*other);
        EXPECT_EQ(!seen.empty(), k.sent_away);
        // For secret cases the other origin must also never have seen the secret in a body.
        for (const auto& q : seen) {
            if (k.secret) {
                EXPECT_EQ(q.body.find("secret-refresh"), std::string::npos);
            }
        }
    }
}

// json_request writes keys in sorted order, so b and a come out as {"a":"x","b":1}. The form
// encodes a space as + and & as %26. A 307 keeps the POST with its body and content type. A 303
// turns it into a GET that has no body and no content-type header.
TEST(HttpClient, BodiesAndMethodsOnRedirects) {
    auto s = standin::start();
    standin::route(*s, "POST", "/echo", [](const standin::Seen& q) {
        return standin::Reply{200, {{"Content-Type", "application/json"}}, q.headers.at("content-type") + "|" + q.body};
    });
    standin::route(*s, "POST", "/see-other", [](const standin::Seen&) { return standin::redirect("/landed", 303); });
    standin::route(*s, "POST", "/keep", [](const standin::Seen&) { return standin::redirect("/echo", 307); });
    standin::route_static(*s, "/landed", {200, {}, "got"});
    auto c = client();

    auto j = http::send(c, http::json_request("POST", standin::origin(*s) + "/echo", {{"b", 1}, {"a", "x"}}));
    ASSERT_TRUE(j);
    EXPECT_EQ(j->body, R"(application/json|{"a":"x","b":1})");
    auto f = http::send(c, http::form_request(standin::origin(*s) + "/keep", {{"code", "a b&c"}}));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->body, "application/x-www-form-urlencoded|code=a+b%26c");
    auto o = http::send(c, http::json_request("POST", standin::origin(*s) + "/see-other", {{"a", 1}}));
    ASSERT_TRUE(o);
    EXPECT_EQ(o->body, "got");
    auto last = standin::log(*s).back();
    EXPECT_EQ(last.method, "GET");
    EXPECT_TRUE(last.body.empty());
    EXPECT_EQ(last.headers.count("content-type"), 0u);
}

}  // namespace
