// What WebKitGTK itself charges for the two things the idle play screen cannot do without,
// each in a bare window painted on the CPU as the program's is, against the same window still:
//   dot:   one 8 px dot whose opacity steps 3 times a second (the status dot's rate);
//   css dot: the same dot stepped by a stylesheet animation (step-end between the levels);
//   calls: bridge calls at the play screen's idle rate (one each 2 s, five each 5 s, three
//          each 15 s: POSTs on a custom scheme answered at once with a small JSON reply,
//          parsed by the page), nothing on screen changing;
//   messages: the same calls as script messages answered through their reply, for comparison.
// Each runs as its own process tree; CPU over SECONDS after a settle. Run by bench/webview_floor/run.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "process_tree.hpp"

namespace {

constexpr int settle_s = 8;

const char* const still_page = "<!doctype html><body style='background:#10141c;color:#ddd'><p>x</p>";

const char* const dot_page =
    "<!doctype html><body style='background:#10141c;color:#ddd'><p>x</p>"
    "<span id=d style='display:inline-block;width:8px;height:8px;border-radius:50%;background:#4c4'></span>"
    "<script>const levels=['0.5','0.667','0.833','1','0.833','0.667'];let i=0;"
    "setInterval(()=>{d.style.opacity=levels[i++%6]},333);</script>";

const char* const css_dot_page =
    "<!doctype html><style>@keyframes p{0%{opacity:.5}16.67%{opacity:.667}33.33%{opacity:.833}50%{opacity:1}"
    "66.67%{opacity:.833}83.33%{opacity:.667}100%{opacity:.5}}"
    "#d{animation:p 2s step-end infinite}</style>"
    "<body style='background:#10141c;color:#ddd'><p>x</p>"
    "<span id=d style='display:inline-block;width:8px;height:8px;border-radius:50%;background:#4c4'></span>";

const char* const calls_page =
    "<!doctype html><body style='background:#10141c;color:#ddd'><p>x</p><script>"
    "const call=()=>fetch('ipc://localhost/api',{method:'POST',"
    "body:JSON.stringify({method:'GET',path:'/api/launcher/me',body:null})}).then(r=>r.json());"
    "const many=(n)=>{for(let i=0;i<n;i++)call()};"
    "setInterval(()=>many(1),2000);setInterval(()=>many(5),5000);setInterval(()=>many(3),15000);"
    "</script>";

const char* const messages_page =
    "<!doctype html><body style='background:#10141c;color:#ddd'><p>x</p><script>"
    "const call=()=>window.webkit.messageHandlers.bridge.postMessage("
    "JSON.stringify({cmd:'api',args:{method:'GET',path:'/api/launcher/me',body:null}})).then(t=>JSON.parse(t));"
    "const many=(n)=>{for(let i=0;i<n;i++)call()};"
    "setInterval(()=>many(1),2000);setInterval(()=>many(5),5000);setInterval(()=>many(3),15000);"
    "</script>";

const std::string reply = R"({"ok":{"player":{"name":"Noor","uuid":"0f3c","points":1500,"wins":12,"losses":9},)"
                          R"("status":{"queue":null,"lobby":null,"match":null,"party":null}}})";

// One byte to the measuring parent per answered call, so that a page whose calls never
// arrive cannot pass for a cheap one.
int answers_fd = -1;
void answered() {
    const char one = 1;
    if (answers_fd >= 0 && write(answers_fd, &one, 1) < 0) answers_fd = -1;
}

void answer(WebKitURISchemeRequest* request, gpointer) {
    answered();
    auto* bytes = g_bytes_new_static(reply.data(), reply.size());
    auto* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    auto* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(reply.size()));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_content_type(response, "application/json");
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

gboolean answer_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* out, gpointer) {
    answered();
    auto* text = jsc_value_new_string(jsc_value_get_context(value), reply.c_str());
    webkit_script_message_reply_return_value(out, text);
    g_object_unref(text);
    return TRUE;
}

const char* shown = still_page;

// The page comes from a secure scheme of its own, as the program's does.
void serve(WebKitURISchemeRequest* request, gpointer) {
    auto* stream = g_memory_input_stream_new_from_data(shown, static_cast<gssize>(std::strlen(shown)), nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(std::strlen(shown)), "text/html");
    g_object_unref(stream);
}

// The window itself: never returns.
[[noreturn]] void show(const char* page) {
    gtk_init(nullptr, nullptr);
    auto* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(win), 1280, 820);
    auto* ctx = webkit_web_context_get_default();
    auto* security = webkit_web_context_get_security_manager(ctx);
    shown = page;
    webkit_web_context_register_uri_scheme(ctx, "page", serve, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, "page");
    webkit_web_context_register_uri_scheme(ctx, "ipc", answer, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, "ipc");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ipc");
    auto* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-with-reply-received::bridge", G_CALLBACK(answer_message), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bridge", nullptr);
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", content, nullptr));
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
    gtk_widget_show_all(win);
    webkit_web_view_load_uri(view, "page://localhost/");
    gtk_main();
    std::exit(0);
}

struct Cost {
    double cpu_s = 0;
    int answered = 0;  // calls answered in the window
};

Cost measure(const char* self, const char* mode, int seconds) {
    int answers[2];
    if (pipe2(answers, O_CLOEXEC | O_NONBLOCK) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        const std::string fd = std::to_string(dup(answers[1]));
        execl(self, self, "--show", mode, fd.c_str(), nullptr);
        _exit(127);
    }
    close(answers[1]);
    const auto drain = [&] {
        char buf[256];
        int n = 0;
        for (ssize_t r; (r = read(answers[0], buf, sizeof buf)) > 0;) n += static_cast<int>(r);
        return n;
    };
    std::this_thread::sleep_for(std::chrono::seconds(settle_s));
    drain();
    const auto before = process_tree::cpu_s(pid);
    std::map<int, double> after;
    for (int s = 0; s < seconds; ++s) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        for (auto& [p, t] : process_tree::cpu_s(pid)) after[p] = t;
    }
    Cost out;
    out.answered = drain();
    for (auto& [p, t] : after) out.cpu_s += t - (before.contains(p) ? before.at(p) : 0.0);
    for (int p : process_tree::members(pid))
        if (p != pid) kill(p, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(answers[0]);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--show") == 0) {
        const std::string mode = argv[2];
        answers_fd = std::atoi(argv[3]);
        show(mode == "dot"        ? dot_page
             : mode == "css-dot"  ? css_dot_page
             : mode == "calls"    ? calls_page
             : mode == "messages" ? messages_page
                                  : still_page);
    }
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const char* self = "/proc/self/exe";
    char path[4096];
    ssize_t n = readlink(self, path, sizeof path - 1);
    if (n <= 0) return 1;
    path[n] = 0;
    // In turns, so that a slow spell of the machine falls on every mode.
    double still = 0, dot = 0, css_dot = 0, calls = 0, messages = 0;
    int calls_answered = 0, messages_answered = 0;
    for (int round = 0; round < 2; ++round) {
        still += measure(path, "still", seconds / 2).cpu_s;
        dot += measure(path, "dot", seconds / 2).cpu_s;
        css_dot += measure(path, "css-dot", seconds / 2).cpu_s;
        const auto c = measure(path, "calls", seconds / 2);
        calls += c.cpu_s;
        calls_answered += c.answered;
        const auto m = measure(path, "messages", seconds / 2);
        messages += m.cpu_s;
        messages_answered += m.answered;
    }
    const double expected = seconds * (1.0 / 2 + 5.0 / 5 + 3.0 / 15);
    if (calls_answered < expected / 2 || messages_answered < expected / 2) {
        std::fprintf(stderr, "bench-webview-floor: calls answered %d and %d of about %.0f\n", calls_answered,
                     messages_answered, expected);
        return 1;
    }
    const int changes = 3 * seconds;
    std::printf(
        "over %d s: still window %.2f s; stepped dot %.2f s, ratio %.2f (%.1f ms a change); "
        "bridge calls %.2f s, ratio %.2f (%.1f ms a call)\n",
        seconds, still, dot, dot / std::max(still, 0.01), (dot - still) / changes * 1e3, calls,
        calls / std::max(still, 0.01), (calls - still) / calls_answered * 1e3);
    std::printf("the same dot by a stylesheet animation: %.2f s, ratio %.2f\n", css_dot,
                css_dot / std::max(still, 0.01));
    std::printf("the same calls as script messages: %.2f s, ratio %.2f (%.1f ms a call)\n", messages,
                messages / std::max(still, 0.01), (messages - still) / messages_answered * 1e3);
    return 0;
}
