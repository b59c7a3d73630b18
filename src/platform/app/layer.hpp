#pragma once
// State shared by the layer's files. Touched on the main thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "platform/app/app.hpp"

namespace app {

struct Window {
    std::string label;
    GtkWindow* gtk = nullptr;
    WebKitWebView* view = nullptr;
    bool app_page = false;  // on the app context with the bridge
    // The size the page is laid out for and the least zoom that fits it into the window.
    int design_width = 0, design_height = 0;
    double min_zoom = 1.0;
    std::function<bool(const std::string&)> on_navigate;
    std::function<void()> on_destroyed;
    std::map<std::string, std::set<std::int64_t>> listeners;  // event -> listener ids
};

struct Layer {
    Options options;
    std::thread::id main_thread;
    WebKitWebContext* app_context = nullptr;
    WebKitUserContentManager* transport = nullptr;  // user content of the main view
    WebKitUserContentManager* plain = nullptr;      // of other app views: no transport
    std::map<std::string, std::unique_ptr<Window>> windows;
    bool loop_running = false;
};

Layer& layer();
bool on_main_thread();
// Runs fn on the main thread and waits for its result; runs it at once on the main thread.
template <class F>
auto on_main(F fn) -> decltype(fn());

// Runs fn on a later turn of the main loop, even when called on the main thread.
void post_idle(std::function<void()> fn);

Window* find_window(std::string_view label);
Window* window_of_view(WebKitWebView* view);
Window* add_window(std::unique_ptr<Window> w);  // wires up signals, shows it
void trust_extra_ca(WebKitWebView* view);       // extra_ca.cpp

// Scheme handlers (scheme.cpp, bridge.cpp), registered by init.
// Registers a scheme served by `on_request`, marked secure and CORS-enabled.
void register_secure_scheme(WebKitWebContext* ctx, const char* scheme, WebKitURISchemeRequestCallback on_request);
void register_app_scheme(WebKitWebContext* ctx);
void register_bridge_scheme(WebKitWebContext* ctx);
// The window's built-in commands ("plugin:..."); answers the call.
void window_command(Window& caller, bool local, Call& call);
// The injected transport script.
extern const char* const transport_script;

// Window operations (window.cpp).
void window_show(Window& w);
void window_hide(Window& w);
void window_focus(Window& w);
void window_close(Window& w);
void window_destroy(Window& w);
void window_minimize(Window& w);
void window_toggle_maximize(Window& w);
void window_attention(Window& w, bool on);

bool is_app_url(std::string_view uri);

}  // namespace app

#include "platform/app/main_thread_impl.hpp"
