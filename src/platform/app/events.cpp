// Events to the page: queued from any thread, delivered in order on the main thread.
#include <deque>
#include <mutex>
#include <utility>

#include "platform/app/events.hpp"
#include "platform/app/layer.hpp"

namespace app {

namespace {

struct Queue {
    std::mutex m;
    std::deque<std::pair<std::string, std::string>> items;  // event name, payload as JSON
    bool scheduled = false;
};

Queue& queue() {
    static Queue* q = new Queue();
    return *q;
}

std::string js_string(const std::string& s) {
    return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// One script per window and batch: a call of its own per event would have the web view
// compile and run a script, and draw again, for each of the many events a preparation sends.
constexpr std::size_t max_script = std::size_t{256} * 1024;

void deliver(const std::deque<std::pair<std::string, std::string>>& batch) {
    for (auto& [label, w] : layer().windows) {
        if (!w->app_page) continue;
        std::string script;
        auto flush = [&] {
            if (script.empty()) return;
            webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
            script.clear();
        };
        for (auto& [event, payload] : batch) {
            if (!w->listeners.contains(event)) continue;
            script += "window.__KAM_IPC__&&window.__KAM_IPC__.__deliver(" + js_string(event) + "," + payload + ");";
            if (script.size() >= max_script) flush();
        }
        flush();
    }
}

void drain() {
    auto& q = queue();
    for (;;) {
        std::deque<std::pair<std::string, std::string>> batch;
        {
            std::lock_guard g(q.m);
            if (q.items.empty()) {
                q.scheduled = false;
                return;
            }
            batch.swap(q.items);
        }
        deliver(batch);
    }
}

}  // namespace

void emit(const std::string& event, const nlohmann::json& payload) {
    std::string text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto& q = queue();
    {
        std::lock_guard g(q.m);
        q.items.emplace_back(event, std::move(text));
        if (q.scheduled) return;
        q.scheduled = true;
    }
    post_idle(drain);
}

}  // namespace app
