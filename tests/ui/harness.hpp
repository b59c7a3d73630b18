#pragma once
// Drives the real window layer under Xvfb: a page served from a table the test fills, a
// dispatcher the test writes, and scripts run in the page.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "context/context.hpp"
#include "platform/app/app.hpp"
#include "platform/app/layer.hpp"

#include <gdk/gdkx.h>

namespace ui {

inline std::string default_policy() {
    return "default-src 'self'; img-src 'self' https: data:; style-src 'self' 'unsafe-inline'; "
           "font-src 'self'; connect-src ipc: " +
           std::string(app::bridge_origin);
}

struct World {
    std::map<std::string, context::Served> files;  // path -> what the app scheme serves
    std::function<bool(app::Call&)> dispatch;
    std::vector<std::string> calls;  // command names the dispatcher saw
    std::mutex m;
};

inline World& world() {
    static World* w = new World();
    return *w;
}

// Iterates the main loop until pred() holds or the time is up.
inline bool wait_until(const std::function<bool()>& pred, std::chrono::seconds limit = std::chrono::seconds(60)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        g_main_context_iteration(nullptr, FALSE);
        if (!pred()) g_usleep(1000);
    }
    return true;
}

// Runs an async function body in the page and waits for its value.
inline Result<nlohmann::json> js(const std::string& label, const std::string& body) {
    std::optional<Result<nlohmann::json>> out;
    app::run_script(label, body, [&](Result<nlohmann::json> r) { out = std::move(r); });
    if (!wait_until([&] { return out.has_value(); })) return fail("script timed out");
    return *out;
}

inline void page(const std::string& path, const std::string& html, bool with_policy = true) {
    world().files[path] = context::Served{html, "text/html", with_policy};
}

// Sets the layer up once per process with `policy` on HTML and `permitted` as the grant;
// its web views also trust the CA in `ca_file`, if any.
inline void start_layer(std::function<bool(std::string_view, std::string_view, bool)> permitted,
                        std::string policy = default_policy(), std::string ca_file = "") {
    static bool done = false;
    if (done) return;
    done = true;
    app::Options o;
    o.identifier = "com.karrowmere.launcher.uitest";
    o.serve = [](std::string_view path) -> std::optional<context::Served> {
        auto& f = world().files;
        auto it = f.find(std::string(path));
        if (it == f.end()) return std::nullopt;
        return it->second;
    };
    o.content_security_policy = std::move(policy);
    o.ca_file = std::move(ca_file);
    o.permitted = std::move(permitted);
    o.dispatch = [](app::Call& call) {
        {
            std::lock_guard g(world().m);
            world().calls.push_back(call.command);
        }
        return world().dispatch ? world().dispatch(call) : false;
    };
    auto r = app::init(std::move(o));
    ASSERT_TRUE(r.has_value()) << r.error().message;
}

// Opens an app window on `page` and waits until its document is complete.
inline void open_window(const std::string& label, const std::string& path = "index.html", int w = 800, int h = 600,
                        int min_w = 0, int min_h = 0) {
    app::AppWindow spec{label, "test", path, w, h, min_w, min_h, true};
    auto r = app::open_app_window(spec);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    std::string want = std::string(app::app_origin) + "/" + path;
    bool loaded = wait_until([&] {
        auto v = js(label, "return document.readyState === 'complete' ? location.href : '';");
        return v && *v == want;
    });
    ASSERT_TRUE(loaded) << "page " << want << " did not load";
}

inline std::vector<std::string> seen_calls() {
    std::lock_guard g(world().m);
    return world().calls;
}

}  // namespace ui
