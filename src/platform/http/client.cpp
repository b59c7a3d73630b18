// The transfer core: a pool of easy handles per client, our own redirect loop (so a request
// with secrets stays on its origin), connect and stall limits, cancellation.
#include "platform/http/client.hpp"
#include "platform/http/exchange.hpp"
#include "platform/http/origin.hpp"
#include "platform/http/system_store.hpp"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <mutex>

namespace http {

struct ClientState {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    std::string user_agent;
    // The system CAs and the extra ones, parsed once: loading the bundle for each connection
    // costs more than the TLS handshake, and OpenSSL serialises it across threads.
    X509_STORE* store = nullptr;

    // Idle easy handles with the origin each last spoke to: each keeps its own live
    // connections, so a transfer that takes a handle of the same origin reuses one. One that
    // finds none takes a new handle rather than another origin's, whose cache (five
    // connections) would close the oldest of its own to make room. curl does not support one
    // connection cache shared by concurrent threads; DNS and TLS sessions are shared through
    // `share`.
    struct Idle {
        CURL* easy;
        std::string origin;
    };
    std::mutex pool_m;
    std::vector<Idle> idle;

    ~ClientState() {
        for (auto& i : idle) curl_easy_cleanup(i.easy);
        if (share) curl_share_cleanup(share);
        if (store) X509_STORE_free(store);
    }
};

namespace {

constexpr int max_redirects = 10;
// Room for the downloads' 16 at once, the page's first burst to the site (9) and one per
// sign-in host; beyond it the handle idle longest goes, with its connections.
constexpr std::size_t max_idle_handles = 48;

void share_lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<ClientState*>(user)->locks[static_cast<std::size_t>(data)].lock();
}
void share_unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<ClientState*>(user)->locks[static_cast<std::size_t>(data)].unlock();
}

// Every connection verifies against the client's one store.
CURLcode use_store(CURL*, void* ssl_ctx, void* user) {
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<ClientState*>(user)->store);
    return CURLE_OK;
}

void connection_options(ClientState& st, CURL* e, std::chrono::milliseconds connect_timeout) {
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_timeout.count()));
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, use_store);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &st);
}

// On the client's shared DNS and TLS session caches.
CURL* new_handle(ClientState& st) {
    CURL* e = curl_easy_init();
    if (e) curl_easy_setopt(e, CURLOPT_SHARE, st.share);
    return e;
}

// The system bundle's certificates, read once per process: a client built later (the
// updater's, at every update check) copies them instead of parsing the whole file again.
STACK_OF(X509) * system_bundle() {
    static STACK_OF(X509)* certs = [] {
        STACK_OF(X509)* out = nullptr;
        // Where this system keeps it, not where the machine that built libcurl did.
        const std::string file = find_system_store();
        X509_STORE* read = file.empty() ? nullptr : X509_STORE_new();
        if (read && X509_STORE_load_file(read, file.c_str()) == 1) out = X509_STORE_get1_all_certs(read);
        if (read) X509_STORE_free(read);
        ERR_clear_error();
        return out;
    }();
    return certs;
}

Result<X509_STORE*> build_store(const std::string& extra_file) {
    X509_STORE* store = X509_STORE_new();
    if (!store) return fail("HTTP client: cannot create a certificate store");
    const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
    bool loaded = false;
    if (STACK_OF(X509)* bundle = system_bundle(); bundle && sk_X509_num(bundle) > 0) {
        for (int i = 0; i < sk_X509_num(bundle); ++i) X509_STORE_add_cert(store, sk_X509_value(bundle, i));
        loaded = true;
    }
    if (v->capath && X509_STORE_load_path(store, v->capath) == 1) loaded = true;
    if (!loaded) X509_STORE_set_default_paths(store);
    ERR_clear_error();
    if (extra_file.empty()) return store;

    std::FILE* f = std::fopen(extra_file.c_str(), "r");
    if (!f) {
        X509_STORE_free(store);
        return fail("cannot read CA file " + extra_file);
    }
    int added = 0;
    while (X509* c = PEM_read_X509(f, nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(store, c) == 1) ++added;
        X509_free(c);
    }
    std::fclose(f);
    ERR_clear_error();
    if (!added) {
        X509_STORE_free(store);
        return fail("no certificate in CA file " + extra_file);
    }
    return store;
}

CURL* take_handle(ClientState& st, const std::string& origin) {
    {
        std::lock_guard l(st.pool_m);
        auto it = std::find_if(st.idle.rbegin(), st.idle.rend(),
                               [&](const ClientState::Idle& i) { return i.origin == origin; });
        if (it != st.idle.rend()) {
            CURL* e = it->easy;
            st.idle.erase(std::next(it).base());
            curl_easy_reset(e);  // keeps live connections and the share
            return e;
        }
    }
    return new_handle(st);
}

void give_back(ClientState& st, CURL* e, std::string origin) {
    std::lock_guard l(st.pool_m);
    if (st.idle.size() >= max_idle_handles) {
        curl_easy_cleanup(st.idle.front().easy);
        st.idle.erase(st.idle.begin());
    }
    st.idle.push_back({e, std::move(origin)});
}

std::optional<std::uint64_t> content_length(const Response& r) {
    auto v = r.header("content-length");
    if (!v) return std::nullopt;
    std::uint64_t n = 0;
    auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
    if (ec != std::errc() || p != v->data() + v->size()) return std::nullopt;
    return n;
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
    auto* x = static_cast<Exchange*>(user);
    std::string_view line(data, size * n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {  // a new reply head (after 1xx)
        x->response.headers.clear();
        x->head_done = false;
        return size * n;
    }
    if (auto field = header_field(line)) x->response.headers.push_back(std::move(*field));
    return size * n;  // a blank line ends a head: see on_header_outer
}

size_t on_body(char* data, size_t size, size_t n, void* user) {
    auto* x = static_cast<Exchange*>(user);
    if (x->redirecting) return size * n;
    if (!x->handlers) {
        if (size * n > x->req->max_body - std::min(x->req->max_body, x->response.body.size())) {
            x->too_large = true;
            return 0;
        }
        x->response.body.append(data, size * n);
        return size * n;
    }
    if (!x->handlers->on_data) return size * n;
    if (!x->handlers->on_data(std::string_view(data, size * n))) {
        x->stopped = true;
        return 0;
    }
    return size * n;
}

int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    return within_limits(*static_cast<Exchange*>(user), dlnow, ulnow) ? 0 : 1;
}

// A reply's head ends at the header callback's blank line, where curl knows the status.
struct HeaderCtx {
    Exchange* x;
    CURL* easy;
};

size_t on_header_outer(char* data, size_t size, size_t n, void* user) {
    auto* hc = static_cast<HeaderCtx*>(user);
    Exchange* x = hc->x;
    size_t r = on_header(data, size, n, x);
    std::string_view line(data, size * n);
    if (line != "\r\n" && line != "\n") return r;
    long status = 0;
    curl_easy_getinfo(hc->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) return r;  // an interim reply; the real one follows
    x->response.status = status;
    x->head_done = true;
    x->redirecting = x->follow && is_redirect(status) && x->response.header("location").has_value();
    if (!x->redirecting && x->handlers && x->handlers->on_head) {
        if (!x->handlers->on_head(status, content_length(x->response))) {
            x->stopped = true;
            return 0;
        }
    }
    return r;
}

Result<void> perform(ClientState& st, CURL* e, const Request& req, const std::string& method,
                     const std::optional<std::string>& body, const std::string& url, const std::vector<Header>& headers,
                     Exchange& x) {
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    connection_options(st, e, req.connect_timeout);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, st.user_agent.c_str());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);

    static const std::string empty;
    const bool with_body = carries_body(method, body);
    if (method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (with_body) {
        const std::string& b = body ? *body : empty;
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(b.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, b.data());
        if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        if (method != "GET") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    curl_slist* list = nullptr;
    bool has_type = false;
    for (auto& h : headers) {
        std::string line = h.name + ": " + h.value;
        if (h.value.empty()) line = h.name + ";";  // curl's form for a header with no value
        list = curl_slist_append(list, line.c_str());
        if (lower(h.name) == "content-type") has_type = true;
    }
    list = curl_slist_append(list, "Expect:");
    if (with_body && !has_type) list = curl_slist_append(list, "Content-Type:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);

    HeaderCtx hc{&x, e};
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header_outer);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &hc);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &x);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &x);
    start_clocks(x);

    const CURLcode rc = curl_easy_perform(e);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(list);

    if (rc == CURLE_OK) {
        if (!x.head_done) curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &x.response.status);
        return {};
    }
    return fail(failure_text(x, url, errbuf[0] ? errbuf : curl_easy_strerror(rc)));
}

// curl would put a header's CR or LF on the wire as they are, splitting it into more headers or
// a second request, and would end it at a NUL; a URL with a control character is not the one
// the caller meant. Names neither: either may hold a token.
constexpr const char* unsafe_request_text = "request refused: a control character in a header or the URL";

bool safe_on_the_wire(const Request& req) {
    const auto holds = [](std::string_view text, auto bad) { return std::ranges::any_of(text, bad); };
    const auto breaks_line = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; };
    if (holds(req.url, control)) return false;
    return std::ranges::none_of(
        req.headers, [&](const Header& h) { return holds(h.name, breaks_line) || holds(h.value, breaks_line); });
}

// A secret body or a sensitive header: the request belongs to its own origin.
bool carries_secret(const Request& req) {
    return req.secret_body || std::ranges::any_of(req.headers, [](const Header& h) { return h.sensitive; });
}

Result<Response> run(const Client& client, const Request& req, const StreamHandlers* handlers) {
    if (!client.state) return fail("HTTP client not built");
    std::shared_ptr<ClientState> st = client.state;

    if (!safe_on_the_wire(req)) return fail(unsafe_request_text);

    std::string method = req.method.empty() ? "GET" : req.method;
    std::optional<std::string> body = req.body;
    std::vector<Header> headers = req.headers;
    std::string url = req.url;
    const auto first = origin_of(url);

    for (int hop = 0;; ++hop) {
        auto here = origin_of(url);
        if (!here) return fail("invalid URL (" + url + ")");
        if (here->scheme != "https") return fail("only https is allowed (" + url + ")");

        std::string key = origin_key(url);
        Exchange x;
        x.req = &req;
        x.handlers = handlers;
        x.follow = req.follow_redirects;
        CURL* e = take_handle(*st, key);
        if (!e) return fail("cannot start an HTTP transfer");
        auto done = perform(*st, e, req, method, body, url, headers, x);
        std::string next;
        if (done && x.redirecting) {
            char* loc = nullptr;
            curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &loc);
            if (loc) next = loc;
        }
        give_back(*st, e, key);
        if (!done) return std::unexpected(done.error());

        if (!x.redirecting) {
            x.response.url = url;
            return std::move(x.response);
        }
        if (next.empty()) return fail("redirect without a usable location (" + url + ")");
        if (hop + 1 >= max_redirects) return fail("too many redirects (" + url + ")");
        // Checked before a 302 or 303 drops the body: the GET that would follow is still the
        // secret's request, and whatever the other origin answers must not count as its reply.
        if (carries_secret(req) && origin_of(next) != first)
            return fail("redirect to another origin refused: the request carries secrets (" + url + ")");
        long s = x.response.status;
        const bool to_get = s == 301 || s == 302 || s == 303;
        // The GET would go without the body: the service would judge a request that is not ours,
        // and its refusal would read as the refusal of the secret (a saved sign-in forgotten).
        if (to_get && req.secret_body)
            return fail("redirect refused: a " + std::to_string(s) +
                        " would resend a request that carries secrets without its body (" + url + ")");
        if (to_get && method != "GET" && method != "HEAD") {
            method = "GET";
            body.reset();
            std::erase_if(headers, [](const Header& h) {
                auto n = lower(h.name);
                return n == "content-type" || n == "content-length";
            });
        }
        url = std::move(next);
    }
}

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
    std::string want = lower(name);
    for (auto& [n, v] : headers)
        if (n == want) return v;
    return std::nullopt;
}

Result<Client> make_client(const ClientOptions& options) {
    static std::once_flag once;
    static CURLcode init_rc = CURLE_OK;
    std::call_once(once, [] { init_rc = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (init_rc != CURLE_OK) return fail(std::string("HTTP client: ") + curl_easy_strerror(init_rc));

    auto st = std::make_shared<ClientState>();
    st->user_agent = options.user_agent;
    auto store = TRY(build_store(options.ca_file));
    st->store = store;
    st->share = curl_share_init();
    if (!st->share) return fail("HTTP client: cannot create the shared cache");
    curl_share_setopt(st->share, CURLSHOPT_USERDATA, st.get());
    curl_share_setopt(st->share, CURLSHOPT_LOCKFUNC, share_lock);
    curl_share_setopt(st->share, CURLSHOPT_UNLOCKFUNC, share_unlock);
    curl_share_setopt(st->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(st->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return Client{std::move(st)};
}

Result<Response> send(const Client& client, const Request& request) {
    return run(client, request, nullptr);
}

Result<long> stream(const Client& client, const Request& request, const StreamHandlers& handlers) {
    auto r = TRY(run(client, request, &handlers));
    return r.status;
}

}  // namespace http
