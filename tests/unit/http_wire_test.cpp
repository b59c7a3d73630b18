/*
 * Drives the http::wire reply reader and checks the request writer. A Reader keeps its parse state
 * between feed calls; feed answers Step::more until the reply is done or has failed, and closed
 * tells it the peer has closed. A close ends a body that runs to the close, and turns a reply cut
 * short into an error. Each case runs on the whole byte string and again one byte at a time, so a
 * split at any point must give the same result. target_of splits a URL into host and path, and
 * request_bytes writes the request from them.
 */
#include <gtest/gtest.h>

#include "platform/http/wire.hpp"

namespace {

using http::wire::Step;

struct Read {
    Step step;
    http::wire::Reader r;
};

// Feeds `bytes` whole, or a byte at a time, then the close when `close` is set.
Read read(std::string_view bytes, bool bytewise, bool close, bool head = false, std::size_t max_body = 1000) {
    // The step starts as more, so empty input with close set leaves the outcome to closed; that is
    // how "closed before a byte" yields "Empty reply from server".
    Read out{Step::more, {}};
    out.r.head_request = head;
    // With the default of 1000, a Content-Length of 1001 is refused, and so is a 0x3E8 (1000) byte
    // chunk followed by one more byte.
    out.r.max_body = max_body;
    if (bytewise) {
        for (char c : bytes)
            if ((out.step = http::wire::feed(out.r, std::string_view(&c, 1))) != Step::more) break;
    } else {
        out.step = http::wire::feed(out.r, bytes);
    }
    // closed is called only while the reader still wants more; a reply that is done or failed is
    // left as it is.
    if (out.step == Step::more && close) out.step = http::wire::closed(out.r);
    return out;
}

TEST(HttpWire, ReadsRepliesWhateverTheirFramingAndTheirSplit) {
    struct Case {
        const char* name;
        std::string bytes;
        // Needed where the body has no length and runs until the peer closes.
        bool close = false;  // the peer closes after the bytes
        bool head = false;
        long status;
        std::string body;
        bool keep_alive;
    };
    const std::vector<Case> cases = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-A:  v \r\n\r\nhello", false, false, 200, "hello", true},
        {"chunked, extensions and trailers",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\nA\r\n, world!!!\r\n0\r\nT: 1\r\n\r\n",
         false, false, 200, "hello, world!!!", true},
        {"interim replies first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early\r\nLink: x\r\n\r\n"
         "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok",
         false, false, 201, "ok", true},
        {"no length: to the close", "HTTP/1.1 200 OK\r\n\r\nall of it", true, false, 200, "all of it", false},
        {"connection close", "HTTP/1.1 200 OK\r\nConnection: keep-alive, close\r\nContent-Length: 1\r\n\r\nx", false,
         false, 200, "x", false},
        {"HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx", false, false, 200, "x", false},
        {"bare line ends", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", false, false, 200, "ok", true},
        {"reply to HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n", false, true, 200, "", true},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, false, 204, "", true},
        {"not modified", "HTTP/1.1 304 Not Modified\r\nContent-Length: 9\r\n\r\n", false, false, 304, "", true},
        {"repeated equal lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\n\r\nok", false, false, 200, "ok", true},
        {"bytes after the reply", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA", false, false, 200, "ok",
         false},
        {"no reason", "HTTP/1.1 404\r\nContent-Length: 0\r\n\r\n", false, false, 404, "", true},
    };
    // Each case must finish as done both ways, with the same status and body.
    for (const auto& k : cases) {
        for (bool bytewise : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (bytewise ? ", a byte at a time" : ", whole"));
            auto [step, r] = read(k.bytes, bytewise, k.close, k.head);
            ASSERT_EQ(step, Step::done) << r.error;
            EXPECT_EQ(r.status, k.status);
            EXPECT_EQ(r.body, k.body);
            // Fed whole, the reader sees "EXTRA" after the reply and gives up keep-alive; byte by
            // byte it stops at done before those bytes, so keep_alive is not compared in that
            // case.
            if (!bytewise || std::string(k.name) != "bytes after the reply") {
                EXPECT_EQ(r.keep_alive, k.keep_alive);
            }
        }
    }
    // The extra X-Fold line, continued on the next line, checks how the stored headers come out.
    auto [step, r] = read("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-A:  v \r\nX-Fold: a\r\n  b\r\n\r\nhello", false,
                          false);
    ASSERT_EQ(step, Step::done);
    // Names are lowercased and values trimmed ("  v " becomes "v"), and a continued line is joined
    // to its header with one space, so "a" then "  b" gives "a b".
    ASSERT_EQ(r.headers.size(), 3u);
    EXPECT_EQ(r.headers[0], (std::pair<std::string, std::string>{"content-length", "5"}));
    EXPECT_EQ(r.headers[1], (std::pair<std::string, std::string>{"x-a", "v"}));
    EXPECT_EQ(r.headers[2], (std::pair<std::string, std::string>{"x-fold", "a b"}));
}

// A reply cut short, malformed or too large is a failure, never a shorter reply.
TEST(HttpWire, BrokenRepliesFail) {
    // too_large is set only when the body is over max_body; the endless head of 300000 bytes fails
    // with its own text and leaves too_large unset.
    struct Case {
        const char* name;
        std::string bytes;
        bool close;
        std::string error;
        bool too_large = false;
    };
    const std::vector<Case> cases = {
        {"closed mid-body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf", true,
         "transfer closed with 6 bytes remaining to read"},
        {"closed mid-chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhe", true,
         "transfer closed with outstanding read data remaining"},
        {"closed before the last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhe\r\n", true,
         "transfer closed with outstanding read data remaining"},
        {"closed in the head", "HTTP/1.1 200 OK\r\nContent-Le", true,
         "transfer closed with outstanding read data remaining"},
        {"closed before a byte", "", true, "Empty reply from server"},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n", false, "invalid reply status line"},
        {"bad status", "HTTP/1.1 2x0 OK\r\n", false, "invalid reply status line"},
        {"header without a colon", "HTTP/1.1 200 OK\r\nnonsense\r\n", false, "invalid reply header"},
        {"lengths that differ", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n", false,
         "invalid Content-Length in the reply"},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false,
         "invalid Content-Length in the reply"},
        {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false,
         "invalid chunk size in the reply"},
        {"chunk without its end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhexx\r\n", false,
         "invalid chunk end in the reply"},
        {"protocol switch", "HTTP/1.1 101 Switching Protocols\r\n\r\n", false,
         "unexpected protocol switch in the reply"},
        {"announced too large", "HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\n", false, "reply body too large", true},
        {"chunks too large",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3E8\r\n" + std::string(1000, 'x') + "\r\n1\r\n", false,
         "reply body too large", true},
        {"to the close, too large", "HTTP/1.1 200 OK\r\n\r\n" + std::string(1001, 'x'), false, "reply body too large",
         true},
        {"endless head", "HTTP/1.1 200 OK\r\n" + std::string(300000, 'h'), false, "reply head too large"},
    };
    // Each broken reply must fail both ways with the same error text; in "closed mid-body", 10
    // bytes are announced and 4 arrive, so the text reports 6 remaining.
    for (const auto& k : cases) {
        for (bool bytewise : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (bytewise ? ", a byte at a time" : ", whole"));
            auto [step, r] = read(k.bytes, bytewise, k.close);
            EXPECT_EQ(step, Step::failed);
            EXPECT_EQ(r.error, k.error);
            EXPECT_EQ(r.too_large, k.too_large);
        }
    }
}

TEST(HttpWire, WritesTheRequestAsCurlDoes) {
    // The host keeps its case and port, dot segments are resolved ("/a/./b/../c" becomes "/a/c"),
    // the query is kept and the fragment dropped.
    auto t = http::wire::target_of("https://Example.test:8443/a/./b/../c?x=1#frag");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->host, "Example.test:8443");
    EXPECT_EQ(t->path, "/a/c?x=1");
    auto plain = http::wire::target_of("https://example.test");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->host, "example.test");
    // A URL with no path asks for "/".
    EXPECT_EQ(plain->path, "/");

    const std::string body = "{}";
    EXPECT_EQ(
        http::wire::request_bytes("POST", *t, "kam/1", {{"Content-Type", "application/json"}, {"X-Empty", ""}}, &body),
        "POST /a/c?x=1 HTTP/1.1\r\nHost: Example.test:8443\r\nUser-Agent: kam/1\r\nAccept: */*\r\n"
        "Content-Type: application/json\r\nX-Empty:\r\nContent-Length: 2\r\n\r\n{}");
    // An empty user agent leaves out User-Agent, a given accept header in any case takes the place
    // of the default Accept, and with no body there is no Content-Length.
    EXPECT_EQ(http::wire::request_bytes("GET", *plain, "", {{"accept", "text/html"}}, nullptr),
              "GET / HTTP/1.1\r\nHost: example.test\r\naccept: text/html\r\n\r\n");
}

}  // namespace
