// Windows by label: creation, the navigation check, the window operations, destruction.
#include "platform/app/fit.hpp"
#include "platform/app/layer.hpp"

namespace app {

bool is_app_url(std::string_view uri) {
    std::string prefix = std::string(app_origin) + "/";
    return uri.starts_with(prefix);
}

Window* find_window(std::string_view label) {
    auto& ws = layer().windows;
    auto it = ws.find(std::string(label));
    return it == ws.end() ? nullptr : it->second.get();
}

Window* window_of_view(WebKitWebView* view) {
    for (auto& [label, w] : layer().windows)
        if (w->view == view) return w.get();
    return nullptr;
}

namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    auto* w = static_cast<Window*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string url = uri ? uri : "";
    // New windows are never opened; the page opens links through its `open` command.
    bool allowed = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (!w->on_navigate || w->on_navigate(url));
    if (allowed) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // A new document starts with no listeners.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<Window*>(data)->listeners.clear();
}

void on_destroy(GtkWidget*, gpointer data) {
    auto* w = static_cast<Window*>(data);
    auto& ws = layer().windows;
    auto it = ws.find(w->label);
    if (it == ws.end() || it->second.get() != w) return;
    auto owned = std::move(it->second);
    ws.erase(it);
    if (owned->on_destroyed) owned->on_destroyed();
    if (ws.empty() && layer().loop_running) gtk_main_quit();
}

}  // namespace

Window* add_window(std::unique_ptr<Window> w) {
    Window* raw = w.get();
    g_signal_connect(raw->view, "decide-policy", G_CALLBACK(on_decide_policy), raw);
    g_signal_connect(raw->view, "load-changed", G_CALLBACK(on_load_changed), raw);
    g_signal_connect(raw->gtk, "destroy", G_CALLBACK(on_destroy), raw);
    trust_extra_ca(raw->view);
    gtk_container_add(GTK_CONTAINER(raw->gtk), GTK_WIDGET(raw->view));
    layer().windows[raw->label] = std::move(w);
    gtk_widget_show_all(GTK_WIDGET(raw->gtk));
    return raw;
}

namespace {

GtkWindow* new_gtk_window(const std::string& title, int width, int height, int min_w, int min_h, bool centered) {
    auto* win = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(win, title.c_str());
    if (width > 0 && height > 0) gtk_window_set_default_size(win, width, height);
    if (min_w > 0 && min_h > 0) {
        GdkGeometry g{};
        g.min_width = min_w;
        g.min_height = min_h;
        gtk_window_set_geometry_hints(win, nullptr, &g, GDK_HINT_MIN_SIZE);
    }
    if (centered) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
    return win;
}

// The work area of the monitor a new window opens on; 0 x 0 when there is none.
void work_area(int& w, int& h) {
    w = h = 0;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    w = area.width;
    h = area.height;
}

// The window's and the view's colour until the page paints, so neither flashes the theme's
// grey at a start or when the window comes back.
void paint_background(GtkWindow* win, WebKitWebView* view, const std::string& colour) {
    GdkRGBA rgba;
    if (colour.empty() || !gdk_rgba_parse(&rgba, colour.c_str())) return;
    auto* css = gtk_css_provider_new();
    std::string rule = "window { background-color: " + colour + "; }";
    if (gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr))
        gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(win)), GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    webkit_web_view_set_background_color(view, &rgba);
}

// The page's timers keep their periods while the window is hidden for a game: the status poll
// and the rules that stop the game count on its schedule, and WebKit otherwise slows a hidden
// page's timers to a few seconds.
void keep_timers_when_hidden(WebKitWebView* view) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* f = webkit_feature_list_get(features, i);
        if (g_strcmp0(webkit_feature_get_identifier(f), "HiddenPageDOMTimerThrottling") == 0)
            webkit_settings_set_feature_enabled(settings, f, FALSE);
    }
    webkit_feature_list_unref(features);
}

// The page keeps its layout in a window smaller than it was laid out for: the zoom follows
// the view's size.
void on_view_allocated(GtkWidget*, GdkRectangle* box, gpointer data) {
    auto* w = static_cast<Window*>(data);
    double zoom = fit_zoom(w->design_width, w->design_height, box->width, box->height, w->min_zoom);
    if (webkit_web_view_get_zoom_level(w->view) != zoom) webkit_web_view_set_zoom_level(w->view, zoom);
}

}  // namespace

Result<void> open_app_window(const AppWindow& spec) {
    auto& l = layer();
    if (!l.app_context) return fail("the window layer is not set up");
    if (find_window(spec.label)) return fail("a window with label `" + spec.label + "` already exists");
    auto w = std::make_unique<Window>();
    w->label = spec.label;
    w->app_page = true;
    Fit fit{spec.width, spec.height, spec.min_width, spec.min_height};
    if (spec.min_zoom < 1.0) {
        int work_w = 0, work_h = 0;
        work_area(work_w, work_h);
        fit = fit_to_work_area(spec.width, spec.height, spec.min_width, spec.min_height, work_w, work_h);
    }
    w->design_width = spec.width;
    w->design_height = spec.height;
    w->min_zoom = spec.min_zoom;
    w->gtk = new_gtk_window(spec.title, fit.width, fit.height, fit.min_width, fit.min_height, spec.centered);
    w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", l.app_context, "user-content-manager",
                                           spec.label == "main" ? l.transport : l.plain, "is-controlled-by-automation",
                                           l.options.automation && spec.label == "main", nullptr));
    // The app page stays on the app origin; everything else goes through `open`.
    w->on_navigate = [](const std::string& url) { return is_app_url(url) || url == "about:blank"; };
    // Painted on the CPU, only what changed: the page is mostly still, and GL compositing
    // draws the whole window again for every frame of its one looping animation (a few
    // pixels of status dot), which costs whole cores where GL runs in software.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(w->view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    keep_timers_when_hidden(w->view);
    paint_background(w->gtk, w->view, spec.background);
    if (spec.min_zoom < 1.0) g_signal_connect(w->view, "size-allocate", G_CALLBACK(on_view_allocated), w.get());
    std::string uri = std::string(app_origin) + "/" + spec.page;
    auto* raw = add_window(std::move(w));
    webkit_web_view_load_uri(raw->view, uri.c_str());
    return {};
}

namespace {

Result<void> create_external(WindowSpec spec) {
    if (find_window(spec.label)) return fail("a window with label `" + spec.label + "` already exists");
    if (!spec.url.starts_with("https://")) return fail("refusing to load a page that is not https");
    auto w = std::make_unique<Window>();
    w->label = spec.label;
    w->gtk = new_gtk_window(spec.title, spec.width, spec.height, 0, 0, true);
    if (auto* main = find_window("main")) gtk_window_set_transient_for(w->gtk, main->gtk);
    // Its own throw-away context: no app scheme, no bridge, no script, nothing kept.
    WebKitWebContext* ctx = webkit_web_context_new_ephemeral();
    w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, nullptr));
    g_object_unref(ctx);
    w->on_navigate = std::move(spec.on_navigate);
    w->on_destroyed = std::move(spec.on_destroyed);
    auto* raw = add_window(std::move(w));
    webkit_web_view_load_uri(raw->view, spec.url.c_str());
    return {};
}

}  // namespace

Result<void> create_window_on_main(WindowSpec spec) {
    return create_external(std::move(spec));
}

void window_show(Window& w) {
    gtk_widget_show(GTK_WIDGET(w.gtk));
    gtk_window_deiconify(w.gtk);
}
void window_hide(Window& w) {
    gtk_widget_hide(GTK_WIDGET(w.gtk));
}
void window_focus(Window& w) {
    gtk_window_present(w.gtk);
}
void window_close(Window& w) {
    gtk_window_close(w.gtk);
}
void window_destroy(Window& w) {
    gtk_widget_destroy(GTK_WIDGET(w.gtk));
}
void window_minimize(Window& w) {
    gtk_window_iconify(w.gtk);
}
void window_toggle_maximize(Window& w) {
    if (gtk_window_is_maximized(w.gtk)) gtk_window_unmaximize(w.gtk);
    else gtk_window_maximize(w.gtk);
}
void window_attention(Window& w, bool on) {
    gtk_window_set_urgency_hint(w.gtk, on);
}

}  // namespace app

namespace app {

void set_default_icon(std::string_view rgba, int width, int height) {
    if (rgba.size() != static_cast<std::size_t>(width) * height * 4) return;
    auto* bytes = g_bytes_new(rgba.data(), rgba.size());
    auto* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, width, height, width * 4);
    g_bytes_unref(bytes);
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
}

}  // namespace app
