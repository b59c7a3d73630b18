// Small HTTPS requests to a local stand-in through one shared client, against a reference
// that opens a fresh curl handle (so a fresh TLS connection) per request. Prints the ratio.
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/http/client.hpp"
#include "shell/core/version.hpp"
#include "standin/standin.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

// Returns the full byte count so curl accepts the chunk while the body is discarded.
size_t discard(char*, size_t s, size_t n, void*) {
    return s * n;
}

// A new easy handle per call, so nothing is reused between requests. NOSIGNAL lets it run from
// several threads.
bool fresh_request(const std::string& url) {
    CURL* e = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_CAINFO, standin::test_ca().cert_file.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, discard);
    bool ok = curl_easy_perform(e) == CURLE_OK;
    curl_easy_cleanup(e);
    return ok;
}

// Starts `threads` threads that each send `each` requests and returns the total wall time in
// milliseconds. Failures are printed but still counted in the time.
template <class F>
double run_ms(int threads, int each, F request) {
    auto t0 = clock_type::now();
    std::vector<std::thread> ts;
    for (int t = 0; t < threads; ++t)
        ts.emplace_back([&] {
            for (int i = 0; i < each; ++i)
                if (!request()) std::fprintf(stderr, "request failed\n");
        });
    for (auto& t : ts) t.join();
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

}  // namespace

int main() {
    auto server = standin::start();
    // Every request gets a 200 reply with a 2048-byte body.
    standin::route_static(*server, "/item", {200, {}, std::string(2048, 'x')});
    const std::string url = standin::origin(*server) + "/item";
    auto client = http::make_client({user_agent(), standin::test_ca().cert_file});
    if (!client) return 1;
    http::Request req;
    req.url = url;
    // Shares one client across all threads and counts only a 200 reply as success.
    auto ours = [&] {
        auto r = http::send(*client, req);
        return r && r->status == 200;
    };
    auto reference = [&] { return fresh_request(url); };

    struct Shape {
        const char* name;
        int threads, each;
    } shapes[] = {{"sequential 300", 1, 300}, {"16 threads x 40", 16, 40}};
    for (auto& s : shapes) {
        double ref = run_ms(s.threads, s.each, reference);
        double got = run_ms(s.threads, s.each, ours);
        // The ratio is reference over ours, so above 1 means the shared client is faster. For
        // example, 900 ms against 300 ms prints 3.0x.
        std::printf("http client, %s requests: %.0f ms, fresh handle per request %.0f ms, ratio %.1fx\n", s.name, got,
                    ref, ref / got);
    }
    return 0;
}
