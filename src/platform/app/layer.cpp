// Setting the layer up, the event loop, and looking into a page.
#include "platform/app/layer.hpp"

#include "platform/app/paths.hpp"

namespace app {

namespace {

// Answers an automation session's request for a view with the view of window "main", or null while
// it does not exist yet; no new view is made.
WebKitWebView* automation_view(WebKitAutomationSession*, gpointer) {
    Window* main = find_window("main");
    return main ? main->view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), nullptr);
}

}  // namespace

// Must run on the thread that will run the loop, before any window or script call: on_main and
// post compare against the thread id recorded here.
Result<void> init(Options options) {
    auto& l = layer();
    l.main_thread = std::this_thread::get_id();
    l.options = std::move(options);
    // Returns before the context is made, so on this failure app_context, plain and transport all
    // stay null.
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");

    // Local storage and caches live in the per-user folders of the app.
    std::string data = (user_data_dir(l.options.identifier) / "webview").string();
    std::string cache = (user_cache_dir(l.options.identifier) / "webview").string();
    auto* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                                    cache.c_str(), nullptr);
    l.app_context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    register_app_scheme(l.app_context);
    register_bridge_scheme(l.app_context);
    if (l.options.automation) {
        webkit_web_context_set_automation_allowed(l.app_context, TRUE);
        g_signal_connect(l.app_context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
    }

    l.plain = webkit_user_content_manager_new();
    l.transport = webkit_user_content_manager_new();
    // The transport script goes only into top frames whose URL matches the app origin, so a page
    // elsewhere in a view using this manager never gets it.
    std::string pattern = std::string(app_origin) + "/*";
    const char* allow[] = {pattern.c_str(), nullptr};
    auto* script = webkit_user_script_new(transport_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(l.transport, script);
    webkit_user_script_unref(script);
    return {};
}

// Returns at once when no window was added, without entering gtk_main; loop_running is true only
// while gtk_main runs.
void run_loop() {
    auto& l = layer();
    if (l.windows.empty()) return;
    l.loop_running = true;
    gtk_main();
    l.loop_running = false;
}

namespace {

struct ScriptDone {
    std::function<void(Result<nlohmann::json>)> done;
};

void on_script_done(GObject* view, GAsyncResult* res, gpointer data) {
    // Takes ownership of the ScriptDone that run_script allocated, so it is freed on every path,
    // the error return included.
    std::unique_ptr<ScriptDone> d(static_cast<ScriptDone*>(data));
    GError* err = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &err);
    if (!value) {
        std::string text = err ? err->message : "script failed";
        if (err) g_error_free(err);
        return d->done(fail(text));
    }
    // An undefined result, or a value that gives no JSON text, stays JSON null; with exceptions
    // off, text that fails to parse gives a discarded value instead.
    nlohmann::json out = nullptr;
    if (!jsc_value_is_undefined(value)) {
        char* json = jsc_value_to_json(value, 0);
        if (json) {
            out = nlohmann::json::parse(json, nullptr, false);
            g_free(json);
        }
    }
    g_object_unref(value);
    d->done(std::move(out));
}

}  // namespace

void run_script(const std::string& label, const std::string& body, std::function<void(Result<nlohmann::json>)> done) {
    Window* w = find_window(label);
    // done runs at once when the window is missing; otherwise it runs later from the main loop,
    // once the script finishes.
    if (!w) return done(fail("no window " + label));
    webkit_web_view_call_async_javascript_function(w->view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                   on_script_done, new ScriptDone{std::move(done)});
}

}  // namespace app
