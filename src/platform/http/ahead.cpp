// Opening connections ahead, and the requests that take them.
#include "platform/http/ahead.hpp"

#include <poll.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "platform/http/client.hpp"
#include "platform/http/origin.hpp"
#include "platform/http/wire.hpp"

namespace http {
namespace ahead {
namespace {

using std::chrono::steady_clock;

// Well inside the idle time servers give a kept-alive connection (a minute or more), so one is
// seldom closed just as a request goes out on it.
constexpr auto max_idle = std::chrono::seconds(50);
constexpr auto connect_limit = std::chrono::seconds(15);
constexpr auto wait_step = std::chrono::milliseconds(100);

// Open, with nothing for us: the peer may have sent TLS records of its own (session tickets),
// which a read takes without giving anything; a close or any data means the connection is done.
bool still_open(CURL* e) {
    curl_socket_t fd = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(e, CURLINFO_ACTIVESOCKET, &fd) != CURLE_OK || fd == CURL_SOCKET_BAD) return false;
    pollfd p{fd, POLLIN, 0};
    int n;
    do n = poll(&p, 1, 0);
    while (n < 0 && errno == EINTR);
    if (n == 0) return true;
    char byte;
    size_t got = 0;
    return curl_easy_recv(e, &byte, 1, &got) == CURLE_AGAIN;
}

void close_stale(Pool& pool) {
    const auto now = steady_clock::now();
    std::erase_if(pool.ready, [&](const Connection& c) {
        if (now - c.since < max_idle && still_open(c.easy)) return false;
        curl_easy_cleanup(c.easy);
        return true;
    });
}

CURL* take(Pool& pool, const std::string& origin) {
    std::lock_guard l(pool.m);
    close_stale(pool);
    auto it = std::ranges::find(pool.ready, origin, &Connection::origin);
    if (it == pool.ready.end()) return nullptr;
    CURL* e = it->easy;
    pool.ready.erase(it);
    return e;
}

void give_back(Pool& pool, const std::string& origin, CURL* e) {
    std::lock_guard l(pool.m);
    pool.ready.push_back({origin, e, steady_clock::now()});
}

// One connect and handshake; a failure leaves nothing behind: the request opens its own as it
// always did.
void connect_one(ClientState& st, const std::string& origin) {
    CURL* e = new_handle(st);
    bool ok = false;
    if (e) {
        connection_options(st, e, connect_limit);
        curl_easy_setopt(e, CURLOPT_URL, (origin + "/").c_str());
        curl_easy_setopt(e, CURLOPT_CONNECT_ONLY, 1L);
        // What the handshake offers is what will be spoken on it.
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        ok = curl_easy_perform(e) == CURLE_OK;
    }
    auto& pool = ahead_pool(st);
    std::lock_guard l(pool.m);
    --pool.opening[origin];
    if (ok) pool.ready.push_back({origin, e, steady_clock::now()});
    else if (e) curl_easy_cleanup(e);
}

// Waits until the connection can take `events` or a step passes.
void wait_for(CURL* e, short events) {
    curl_socket_t fd = CURL_SOCKET_BAD;
    curl_easy_getinfo(e, CURLINFO_ACTIVESOCKET, &fd);
    pollfd p{fd, events, 0};
    while (poll(&p, 1, static_cast<int>(wait_step.count())) < 0 && errno == EINTR) {}
}

std::string resolve(const std::string& base, const std::string& location) {
    CURLU* u = curl_url();
    std::string out;
    char* joined = nullptr;
    if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_URL, &joined, 0) == CURLUE_OK)
        out = joined;
    curl_free(joined);
    curl_url_cleanup(u);
    return out;
}

struct Outcome {
    enum Kind { replied, unused, failed } kind;
    std::string error{};  // curl's or the reply reader's words, when it failed
    bool keep = false;    // the connection may carry the next request
};

Outcome run_on(CURL* e, const std::string& user_agent, Exchange& x, const std::string& method,
               const std::optional<std::string>& body, const std::string& url, const std::vector<Header>& headers) {
    auto target = wire::target_of(url);
    if (!target) return {Outcome::unused};
    static const std::string empty;
    const std::string bytes = wire::request_bytes(method, *target, user_agent, headers,
                                                  carries_body(method, body) ? (body ? &*body : &empty) : nullptr);

    start_clocks(x);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        size_t n = 0;
        const CURLcode rc = curl_easy_send(e, bytes.data() + sent, bytes.size() - sent, &n);
        if (rc == CURLE_OK) {
            sent += n;
        } else if (rc == CURLE_AGAIN) {
            wait_for(e, POLLOUT);
            if (!within_limits(x, 0, static_cast<curl_off_t>(sent))) return {Outcome::failed};
        } else {
            return {Outcome::unused};  // the server had closed it: no reply can have begun
        }
    }

    wire::Reader r;
    r.head_request = method == "HEAD";
    r.max_body = x.req->max_body;
    char buf[16384];
    for (;;) {
        size_t n = 0;
        const CURLcode rc = curl_easy_recv(e, buf, sizeof buf, &n);
        wire::Step step = wire::Step::more;
        if (rc == CURLE_OK && n > 0) {
            step = wire::feed(r, std::string_view(buf, n));
        } else if (rc == CURLE_OK) {
            if (r.received == 0) return {Outcome::unused};  // closed as it was used, as curl retries
            step = wire::closed(r);
        } else if (rc == CURLE_AGAIN) {
            wait_for(e, POLLIN);
            if (!within_limits(x, static_cast<curl_off_t>(r.received), static_cast<curl_off_t>(sent)))
                return {Outcome::failed};
            continue;
        } else {
            if (r.received == 0) return {Outcome::unused};
            return {Outcome::failed, curl_easy_strerror(rc)};
        }
        if (step == wire::Step::failed) {
            x.too_large = r.too_large;
            return {Outcome::failed, r.error};
        }
        if (step == wire::Step::done) break;
    }

    x.response.status = r.status;
    x.response.headers = std::move(r.headers);
    x.response.body = std::move(r.body);
    x.head_done = true;
    auto location = x.response.header("location");
    x.redirecting = x.follow && is_redirect(r.status) && location.has_value();
    if (x.redirecting) x.redirect_url = resolve(url, *location);
    return {Outcome::replied, "", r.keep_alive};
}

}  // namespace

void close_all(Pool& pool) {
    std::lock_guard l(pool.m);
    for (auto& c : pool.ready) curl_easy_cleanup(c.easy);
    pool.ready.clear();
}

std::optional<Result<void>> exchange(Pool& pool, const std::string& origin, const std::string& user_agent, Exchange& x,
                                     const std::string& method, const std::optional<std::string>& body,
                                     const std::string& url, const std::vector<Header>& headers) {
    CURL* e = take(pool, origin);
    if (!e) return std::nullopt;
    const Outcome out = run_on(e, user_agent, x, method, body, url, headers);
    if (out.kind == Outcome::replied && out.keep) give_back(pool, origin, e);
    else curl_easy_cleanup(e);
    if (out.kind == Outcome::unused) return std::nullopt;
    if (out.kind == Outcome::failed) return fail(failure_text(x, url, out.error));
    return Result<void>{};
}

}  // namespace ahead

int open_ahead(const Client& client, const std::string& url, int count) {
    if (!client.state) return 0;
    const std::string origin = origin_key(url);
    if (!origin.starts_with("https://")) return 0;
    auto& st = *client.state;
    auto& pool = ahead_pool(st);
    // An idle handle that last spoke to the origin keeps its connection: that one is ready too.
    const int idle = idle_handles_for(st, origin);
    int missing = 0;
    {
        std::lock_guard l(pool.m);
        ahead::close_stale(pool);
        const int ready = static_cast<int>(std::ranges::count(pool.ready, origin, &ahead::Connection::origin));
        missing = std::max(0, count - ready - idle - pool.opening[origin]);
        pool.opening[origin] += missing;
    }
    std::vector<std::thread> connects;
    for (int i = 0; i < missing; ++i) {
        try {
            connects.emplace_back([&st, &origin] { ahead::connect_one(st, origin); });
        } catch (const std::system_error&) {  // no thread to spare: that one is not opened ahead
            std::lock_guard l(pool.m);
            --pool.opening[origin];
        }
    }
    for (auto& c : connects) c.join();
    std::lock_guard l(pool.m);
    return static_cast<int>(std::ranges::count(pool.ready, origin, &ahead::Connection::origin)) + idle;
}

void open_ahead_in_background(const Client& client, std::vector<std::string> urls, int count) {
    for (auto& url : urls) {
        try {
            std::thread([client, url = std::move(url), count] { open_ahead(client, url, count); }).detach();
        } catch (const std::system_error&) {  // best effort: the requests open their own
        }
    }
}

}  // namespace http
