// The command bridge: POST requests on the bridge scheme, each answered exactly once.
#include <libsoup/soup.h>

#include <atomic>

#include "shell/core/json_depth.hpp"

#include "platform/app/layer.hpp"

namespace app {

// Shared by all copies of one Reply. `answered` flips only once, so exactly one of the explicit
// answers and the destructor's fallback reaches `sink`.
struct ReplyState {
    std::function<void(Result<nlohmann::json>)> sink;
    std::atomic<bool> answered{false};
    ~ReplyState() {
        // Runs when the last copy is dropped, so a command that never answered still sends an
        // error instead of leaving the page waiting.
        if (!answered.exchange(true)) sink(fail("the command ended without an answer"));
    }
};

Reply make_reply(std::function<void(Result<nlohmann::json>)> sink) {
    auto st = std::make_shared<ReplyState>();
    st->sink = std::move(sink);
    return Reply{st};
}

void Reply::operator()(Result<nlohmann::json> answer) const {
    // A Reply without state does nothing; exchange lets the first caller win even when threads
    // race.
    if (!state || state->answered.exchange(true)) return;
    state->sink(std::move(answer));
}

namespace {

// Wraps a result as {"ok": value} or {"err": message}. The replace handler substitutes bytes that
// are not valid UTF-8 instead of throwing while dumping.
std::string answer_text(const Result<nlohmann::json>& answer) {
    nlohmann::json envelope = nlohmann::json::object();
    if (answer) envelope["ok"] = *answer;
    else envelope["err"] = answer.error().message;
    return envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Sends a complete JSON response that must not be cached. The CORS headers naming the app origin
// are added only for callers judged local.
void finish(WebKitURISchemeRequest* request, int status, const std::string& body, bool cors) {
    auto* bytes = g_bytes_new(body.data(), body.size());
    auto* stream = g_memory_input_stream_new_from_bytes(bytes);
    // The stream keeps its own reference to the bytes, so this one can be released here.
    g_bytes_unref(bytes);
    auto* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    webkit_uri_scheme_response_set_content_type(response, "application/json");
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", "application/json");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    if (cors) {
        std::string origin(app_origin);
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
        soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST");
        soup_message_headers_append(headers, "Access-Control-Allow-Headers", "Content-Type");
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

// Answers may come from any thread, so finishing is posted to the main thread; the unref
// afterwards releases the reference taken in request_reply.
void finish_later(WebKitURISchemeRequest* request, std::string body) {
    post([request, body = std::move(body)] {
        finish(request, 200, body, true);
        g_object_unref(request);
    });
}

// The request is held until its answer went out on the main thread.
Reply request_reply(WebKitURISchemeRequest* request) {
    auto* held = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
    return make_reply([held](const Result<nlohmann::json>& answer) { finish_later(held, answer_text(answer)); });
}

std::string read_body(WebKitURISchemeRequest* request) {
    std::string out;
    GInputStream* in = webkit_uri_scheme_request_get_http_body(request);
    if (!in) return out;
    // Reads in 16 KiB pieces until end of stream. A read error also ends the loop and keeps
    // whatever arrived before it.
    char buf[16384];
    for (;;) {
        gssize n = g_input_stream_read(in, buf, sizeof buf, nullptr, nullptr);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    g_object_unref(in);
    return out;
}

// Decodes %XX escapes in the command name; an escape sequence that GLib rejects yields an empty
// name.
std::string percent_decode(std::string_view s) {
    char* d = g_uri_unescape_segment(s.data(), s.data() + s.size(), nullptr);
    if (!d) return {};
    std::string out(d);
    g_free(d);
    return out;
}

// The calling page is one of ours: the view's document and the request's origin are the app's.
bool from_app_origin(WebKitURISchemeRequest* request, WebKitWebView* view) {
    const char* doc = webkit_web_view_get_uri(view);
    if (!doc || !is_app_url(doc)) return false;
    auto* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    // A request without an Origin header passes, provided the view's document is an app URL.
    return !origin || std::string_view(origin) == app_origin;
}

void on_bridge_request(WebKitURISchemeRequest* request, gpointer) {
    auto& l = layer();
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    Window* caller = view ? window_of_view(view) : nullptr;
    // `local` needs a known window showing an app page, with both the document and the request
    // origin belonging to the app. It decides the CORS headers and which commands may run.
    bool local = caller && caller->app_page && from_app_origin(request, view);
    std::string_view m = method ? method : "";
    // Preflight and wrong-method requests are finished directly on this thread, before any Reply
    // exists.
    if (m == "OPTIONS") return finish(request, 204, "", local);
    if (m != "POST") return finish(request, 405, answer_text(fail("the bridge takes POST requests")), local);

    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    std::string name = percent_decode(raw_path && *raw_path == '/' ? raw_path + 1 : "");
    // The Reply is built before the remaining checks, so every refusal below goes out through the
    // same posted, once-only path.
    Call call{name, nlohmann::json::object(), request_reply(request)};
    if (!caller) return call.reply(fail("command " + name + " refused: unknown web view"));

    std::string body = read_body(request);
    // An empty body leaves args as the empty object.
    if (!body.empty()) {
        // Checked on the text: a deeper value would overflow the stack when it is copied,
        // written into an error text or freed.
        if (json_nested_too_deep(body))
            return call.reply(fail("command " + name + ": the arguments are nested more than " +
                                   std::to_string(max_json_depth) + " levels deep"));
        // Parsing without exceptions marks bad text as discarded; arrays and scalars are refused
        // as well, so args is always an object.
        auto parsed = nlohmann::json::parse(body, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object())
            return call.reply(fail("command " + name + ": the arguments must be a JSON object"));
        call.args = std::move(parsed);
    }

    // Window commands go to window_command for any known window, with `local` passed along.
    if (name.starts_with("plugin:")) return window_command(*caller, local, call);
    // The program's own commands answer only the main view showing our own page.
    if (caller->label != "main" || !local)
        return call.reply(fail("command " + name + " refused: only the main window's own page may call it"));
    // When dispatch returns true it owns the reply; if it drops every copy without answering,
    // ReplyState's destructor answers instead.
    if (!l.options.dispatch || !l.options.dispatch(call)) call.reply(fail("command " + name + " not found"));
}

}  // namespace

void register_bridge_scheme(WebKitWebContext* ctx) {
    // The bridge is served on the "ipc" scheme, the scheme of bridge_origin.
    register_secure_scheme(ctx, "ipc", on_bridge_request);
}

}  // namespace app
