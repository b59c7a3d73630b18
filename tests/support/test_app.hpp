/*
 * Builds an app::Handle whose callbacks all work on one shared State under its mutex: emitted
 * events are appended, restarts are counted, folder picks come from a queue the test fills, and
 * windows are refused. The test reads what happened through events and events_named.
 */
#pragma once
// An app::Handle for tests without a window: events are recorded, the data directory is a
// folder the test chooses, the folder picker answers what the test queued.
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app/handle.hpp"

struct TestApp {
    struct State {
        std::mutex m;
        std::vector<std::pair<std::string, nlohmann::json>> events;
        std::deque<std::optional<std::filesystem::path>> picks;
        std::filesystem::path data_dir;
        std::filesystem::path exe;
        int restarts = 0;
    };
    // Each callback captures its own copy of this pointer, so the State lives as long as the
    // handle does, even past the TestApp.
    std::shared_ptr<State> state = std::make_shared<State>();
    app::Handle handle;

    explicit TestApp(std::filesystem::path data_dir) {
        state->data_dir = std::move(data_dir);
        auto st = state;
        handle.emit = [st](const std::string& e, const nlohmann::json& p) {
            std::lock_guard g(st->m);
            st->events.emplace_back(e, p);
        };
        handle.data_dir = [st]() -> Result<std::filesystem::path> { return st->data_dir; };
        handle.restart = [st]() -> Result<void> {
            std::lock_guard g(st->m);
            ++st->restarts;
            return {};
        };
        handle.pick_folder = [st]() -> std::optional<std::filesystem::path> {
            std::lock_guard g(st->m);
            // An empty queue answers nullopt; each queued pick, which may itself be nullopt, is
            // answered once, oldest first.
            if (st->picks.empty()) return std::nullopt;
            auto p = st->picks.front();
            st->picks.pop_front();
            return p;
        };
        handle.create_window = [](app::WindowSpec) -> Result<void> { return fail("no windows in this test"); };
        handle.destroy_window = [](const std::string&) {};
        handle.has_window = [](const std::string&) { return false; };
        handle.executable_path = [st] { return st->exe; };
    }

    // Returns a copy taken under the lock, so callers can read it while other threads keep
    // emitting.
    std::vector<std::pair<std::string, nlohmann::json>> events() const {
        std::lock_guard g(state->m);
        return state->events;
    }
    std::vector<nlohmann::json> events_named(const std::string& name) const {
        std::vector<nlohmann::json> out;
        for (auto& [e, p] : events())
            if (e == name) out.push_back(p);
        return out;
    }
};
