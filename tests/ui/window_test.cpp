// Windows: size and minimum, the page's window operations under the page permissions,
// destruction and the navigation check of external windows.
#include <future>
#include <thread>

#include "harness.hpp"
#include "platform/runtime/process.hpp"
#include "standin/standin.hpp"

namespace {

using nlohmann::json;

bool test_grant(std::string_view id, std::string_view label, bool local) {
    return context::permitted(id, label, local);  // the app's own table
}

json invoke(const std::string& cmd, const json& args) {
    auto r = ui::js("main", "try { return {ok: await window.__KAM_IPC__.invoke(" + json(cmd).dump() + ", " +
                                args.dump() + ")}; } catch (e) { return {rejected: e, type: typeof e}; }");
    return r ? *r : json({{"script", r.error().message}});
}

GtkWindow* gtk_of(const std::string& label) {
    auto* w = app::find_window(label);
    return w ? w->gtk : nullptr;
}

// A window manager on this test's display; without one nobody acts on focus or minimise
// requests.
runtime::Child start_window_manager() {
    auto wm = runtime::spawn_process(runtime::Spec{"openbox", {"--sm-disable"}, {}});
    EXPECT_TRUE(wm) << wm.error().message;
    auto wm_up = [] {
        auto check = runtime::run_captured(runtime::Spec{
            "xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, {}, runtime::Stream::pipe, runtime::Stream::pipe});
        return check && check->out.find("window id") != std::string::npos;
    };
    EXPECT_TRUE(ui::wait_until(wm_up, std::chrono::seconds(30)));
    return wm ? *wm : runtime::Child{};
}

// Runs the main loop for a while: what a request set off has then reached the X server and
// the window manager, and their answers have come back.
void settle() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    ui::wait_until([&] { return std::chrono::steady_clock::now() > end; });
}

// What a second start of the program sends to the first copy, answered once the first copy's
// main loop has taken it.
void second_start() {
    auto call = std::async(std::launch::async, [] {
        return runtime::run_captured(runtime::Spec{"gdbus",
                                                   {"call", "--session", "--dest", "com.karrowmere.launcher.uitest",
                                                    "--object-path", "/com/karrowmere/launcher/uitest", "--method",
                                                    "com.karrowmere.launcher.uitest.Instance.Activate", "[]", "/"},
                                                   {},
                                                   runtime::Stream::pipe,
                                                   runtime::Stream::pipe});
    });
    using namespace std::chrono_literals;
    ASSERT_TRUE(ui::wait_until([&] { return call.wait_for(0s) == std::future_status::ready; }));
    auto r = call.get();
    ASSERT_TRUE(r && r->exit.ok()) << (r ? r->err : r.error().message);
    settle();
}

class Windows : public ::testing::Test {
protected:
    void SetUp() override {
        ui::start_layer(test_grant);
        ui::page("/index.html", "<!doctype html><html><head><title>t</title></head><body>app</body></html>");
        ui::open_window("main", "index.html", 1280, 820, 1280, 820);
    }
};

TEST_F(Windows, OpensAtItsSizeAndCannotBeMadeSmaller) {
    GtkWindow* w = gtk_of("main");
    ASSERT_TRUE(ui::wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(w)); }));
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 820);

    // What a window manager enforces: the minimum size hint on the X window.
    auto xid = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(w)));
    auto hints = runtime::run_captured(runtime::Spec{
        "xprop", {"-id", std::to_string(xid), "WM_NORMAL_HINTS"}, {}, runtime::Stream::pipe, runtime::Stream::pipe});
    ASSERT_TRUE(hints && hints->exit.ok());
    EXPECT_NE(hints->out.find("minimum size: 1280 by 820"), std::string::npos) << hints->out;

    // And what GTK itself keeps to when asked for less.
    // GTK acts on the request at the window's next layout; a round trip to the X server then
    // has it carried out, and the events it sent back are read.
    int layouts = 0;
    auto on_layout = +[](GdkFrameClock*, gpointer n) { ++*static_cast<int*>(n); };
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(w));
    gulong watch = g_signal_connect(clock, "layout", G_CALLBACK(on_layout), &layouts);
    gtk_window_resize(w, 600, 400);
    EXPECT_TRUE(ui::wait_until([&] { return layouts > 0; }, std::chrono::seconds(10)));
    g_signal_handler_disconnect(clock, watch);
    gdk_display_sync(gtk_widget_get_display(GTK_WIDGET(w)));
    while (g_main_context_iteration(nullptr, FALSE)) {}
    gtk_window_get_size(w, &width, &height);
    EXPECT_GE(width, 1280);
    EXPECT_GE(height, 820);
    auto info = runtime::run_captured(
        runtime::Spec{"xwininfo", {"-id", std::to_string(xid)}, {}, runtime::Stream::pipe, runtime::Stream::pipe});
    ASSERT_TRUE(info && info->exit.ok());
    EXPECT_NE(info->out.find("Width: 1280\n"), std::string::npos) << info->out;
    EXPECT_NE(info->out.find("Height: 820\n"), std::string::npos) << info->out;

    // Enlarging is allowed: maximised by a window manager (started on this test's display;
    // without one nobody acts on the request), the window fills the screen.
    auto wm = start_window_manager();
    gtk_window_maximize(w);
    EXPECT_TRUE(ui::wait_until([&] { return gtk_window_is_maximized(w); }, std::chrono::seconds(10)));
    runtime::kill(wm);
    (void)runtime::wait(wm);
}

// A second start of the program only asks the window "main" for the focus: shown, it takes
// it; hidden while a game runs, or minimised, it stays so.
TEST_F(Windows, ASecondStartOnlyAsksForTheFocus) {
    auto wm = start_window_manager();
    ASSERT_TRUE(app::claim_single_instance("com.karrowmere.launcher.uitest"));
    GtkWindow* w = gtk_of("main");
    GtkWidget* widget = GTK_WIDGET(w);
    const auto limit = std::chrono::seconds(10);

    ui::open_window("other");
    GtkWindow* other = gtk_of("other");
    gtk_window_present(other);
    ASSERT_TRUE(ui::wait_until([&] { return gtk_window_is_active(other); }, limit));
    second_start();
    EXPECT_TRUE(ui::wait_until([&] { return gtk_window_is_active(w); }, limit));

    // Hidden by the page when the game started.
    EXPECT_EQ(invoke("plugin:window|hide", json::object()), json({{"ok", nullptr}}));
    ASSERT_TRUE(ui::wait_until([&] { return !gtk_widget_get_mapped(widget); }, limit));
    second_start();
    EXPECT_FALSE(gtk_widget_get_visible(widget));
    EXPECT_FALSE(gtk_widget_get_mapped(widget));

    EXPECT_EQ(invoke("plugin:window|show", json::object()), json({{"ok", nullptr}}));
    auto iconified = [&] {
        auto* g = gtk_widget_get_window(widget);
        return g && (gdk_window_get_state(g) & GDK_WINDOW_STATE_ICONIFIED) != 0;
    };
    ASSERT_TRUE(ui::wait_until([&] { return gtk_widget_get_mapped(widget) && !iconified(); }, limit));
    gtk_window_iconify(w);
    ASSERT_TRUE(ui::wait_until(iconified, limit));
    second_start();
    EXPECT_TRUE(iconified());

    runtime::kill(wm);
    (void)runtime::wait(wm);
}

TEST_F(Windows, PagePermissionsDecideTheWindowCommands) {
    GtkWindow* w = gtk_of("main");
    auto visible = [&] { return gtk_widget_get_visible(GTK_WIDGET(w)); };
    struct Row {
        std::string cmd;
        json args;
        bool ok;
        std::function<bool()> after;  // holds once the command took effect
    };
    const Row rows[] = {
        {"plugin:window|hide", json::object(), true, [&] { return !visible(); }},
        {"plugin:window|show", json::object(), true, visible},
        {"plugin:window|set_focus", json::object(), true, visible},
        {"plugin:window|request_user_attention",
         {{"value", "critical"}},
         true,
         [&] { return gtk_window_get_urgency_hint(w); }},
        {"plugin:window|request_user_attention",
         {{"value", nullptr}},
         true,
         [&] { return !gtk_window_get_urgency_hint(w); }},
        {"plugin:window|set_title",
         {{"value", "changed"}},
         false,
         [&] { return std::string(gtk_window_get_title(w)) == "test"; }},
        {"plugin:dialog|open", {{"options", {{"directory", true}}}}, false, [] { return true; }},
        // Granted, but not something this program does: a clear error, nothing happens.
        {"plugin:window|title", json::object(), false, [] { return true; }},
    };
    for (auto& row : rows) {
        json r = invoke(row.cmd, row.args);
        if (row.ok) {
            EXPECT_EQ(r, json({{"ok", nullptr}})) << row.cmd;
        } else {
            EXPECT_EQ(r.value("type", ""), "string") << row.cmd << " " << r.dump();
        }
        EXPECT_TRUE(ui::wait_until(row.after, std::chrono::seconds(10))) << row.cmd;
    }
    EXPECT_NE(invoke("plugin:window|title", json::object()).value("rejected", "").find("not implemented"),
              std::string::npos);
    EXPECT_NE(invoke("plugin:window|set_title", json::object()).value("rejected", "").find("not allowed"),
              std::string::npos);
}

TEST_F(Windows, CloseFromThePageEndsTheWindow) {
    bool destroyed = false;
    app::find_window("main")->on_destroyed = [&] { destroyed = true; };
    // The window goes while the script runs: what counts is that it went.
    (void)ui::js("main", "window.__KAM_IPC__.invoke('plugin:window|close', {}); return true;");
    EXPECT_TRUE(ui::wait_until([&] { return destroyed; }));
    EXPECT_TRUE(ui::wait_until([] { return app::find_window("main") == nullptr; }));
}

TEST_F(Windows, ExternalWindowStopsRefusedNavigationAndReportsItsEnd) {
    // An HTTPS stand-in the window trusts: a load that the check let through would reach it.
    auto server = standin::start();
    standin::route_static(*server, "/start",
                          standin::Reply{.headers = {{"content-type", "text/html"}}, .body = "<p>hi</p>"});
    standin::route_static(*server, "/later",
                          standin::Reply{.headers = {{"content-type", "text/html"}}, .body = "<p>later</p>"});
    auto requests_for = [&](const std::string& path) {
        int n = 0;
        for (auto& seen : standin::log(*server)) n += seen.path == path;
        return n;
    };

    app::Handle h = app::make_handle();
    std::vector<std::string> asked;
    bool destroyed = false;
    app::WindowSpec spec;
    spec.label = "msa";
    spec.title = "Sign in";
    spec.width = 500;
    spec.height = 600;
    spec.url = standin::origin(*server) + "/start";
    spec.on_navigate = [&](const std::string& url) {
        asked.push_back(url);
        return url.ends_with("/later");
    };
    spec.on_destroyed = [&] { destroyed = true; };
    ASSERT_TRUE(h.create_window(spec).has_value());
    // Before the main loop runs again, so even the first load would be trusted and seen.
    WebKitWebView* view = app::find_window("msa")->view;
    auto* data = webkit_web_context_get_website_data_manager(webkit_web_view_get_context(view));
    webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_IGNORE);
    std::vector<std::string> started;
    auto on_load = +[](WebKitWebView* v, WebKitLoadEvent event, gpointer out) {
        if (event == WEBKIT_LOAD_STARTED)
            static_cast<std::vector<std::string>*>(out)->push_back(webkit_web_view_get_uri(v));
    };
    gulong watch = g_signal_connect(view, "load-changed", G_CALLBACK(on_load), &started);
    EXPECT_FALSE(h.create_window(spec).has_value());  // one window per label
    EXPECT_TRUE(h.has_window("msa"));
    // The view stops loading once the refusal is through; a load let through would first
    // have to reach the server.
    EXPECT_TRUE(ui::wait_until([&] { return !asked.empty() && !webkit_web_view_is_loading(view); }));
    EXPECT_EQ(asked.front(), spec.url);
    // A load the window lets through, asked for after the refusal, is the only one that starts
    // (a load let through before it would have started first) and reaches the server alone.
    const std::string later = standin::origin(*server) + "/later";
    webkit_web_view_load_uri(view, later.c_str());
    // The request may reach the server before the view reports its start: wait for both.
    EXPECT_TRUE(
        ui::wait_until([&] { return requests_for("/later") > 0 && !started.empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(started, std::vector<std::string>{later});
    EXPECT_EQ(requests_for("/start"), 0);
    g_signal_handler_disconnect(view, watch);

    // The external page gets neither the transport nor the app's files.
    app::WindowSpec plain = spec;
    plain.url = "http://127.0.0.1:" + std::to_string(standin::port(*server)) + "/";
    plain.label = "plain";
    EXPECT_FALSE(h.create_window(plain).has_value());

    h.destroy_window("msa");
    EXPECT_TRUE(ui::wait_until([&] { return destroyed; }));
    EXPECT_FALSE(h.has_window("msa"));
    EXPECT_TRUE(h.has_window("main"));
}

TEST_F(Windows, MainViewStaysOnTheAppOrigin) {
    // A link off the app origin is not followed (the page opens links with `open`), nor one to
    // a look-alike of it: the whole origin counts, not its first letters.
    // Each link is followed by one to the app's own page: once that one has started loading,
    // the link before it was decided, and the loads started are the own page's alone.
    const std::string origin(app::app_origin), own = origin + "/index.html";
    app::Window* main = app::find_window("main");
    std::vector<std::string> asked, started;
    main->on_navigate = [&asked, check = main->on_navigate](const std::string& url) {
        asked.push_back(url);
        return check(url);
    };
    auto on_load = +[](WebKitWebView* view, WebKitLoadEvent event, gpointer out) {
        if (event == WEBKIT_LOAD_STARTED)
            static_cast<std::vector<std::string>*>(out)->push_back(webkit_web_view_get_uri(view));
    };
    gulong watch = g_signal_connect(main->view, "load-changed", G_CALLBACK(on_load), &started);
    int n = 0;
    for (const std::string& to :
         {std::string("https://example.invalid/"), origin + ".evil/index.html", origin + "evil/index.html",
          origin + ":8080/index.html", origin + "@evil/index.html"}) {
        SCOPED_TRACE(to);
        asked.clear();
        started.clear();
        auto r = ui::js("main", "location.href = " + json(to).dump() + "; return true;");
        ASSERT_TRUE(r);
        ASSERT_TRUE(ui::wait_until([&] { return !asked.empty(); }, std::chrono::seconds(10)));
        const std::string back = own + "?after=" + std::to_string(++n);
        webkit_web_view_load_uri(main->view, back.c_str());
        ASSERT_TRUE(ui::wait_until([&] { return !started.empty(); }, std::chrono::seconds(10)));
        EXPECT_EQ(started, std::vector<std::string>{back});
        ASSERT_TRUE(ui::wait_until([&] { return !webkit_web_view_is_loading(main->view); }, std::chrono::seconds(20)));
        EXPECT_EQ(ui::js("main", "return location.href;").value_or(json()), back);
    }
    g_signal_handler_disconnect(main->view, watch);
}

}  // namespace
