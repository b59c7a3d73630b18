#pragma once
// What product code may ask of the window layer. Every member may be called from any thread
// (the layer posts to the main thread where GTK needs it). Tests fill in their own.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/core/error.hpp"

namespace app {

struct WindowSpec {
    std::string label;
    std::string title;
    int width = 0;  // inner size in logical pixels
    int height = 0;
    std::string url;  // an external https page
    // Called on the main thread before each navigation, redirects included; false stops it.
    std::function<bool(const std::string& url)> on_navigate;
    // Called on the main thread once the window is destroyed.
    std::function<void()> on_destroyed;
};

struct Handle {
    // Sends an event to the page; delivered in order on the main thread.
    std::function<void(const std::string& event, const nlohmann::json& payload)> emit;
    // The per-user application data directory (desktop data dir joined with the identifier).
    std::function<Result<std::filesystem::path>()> data_dir;
    // Ends this process and starts a new copy; returns only when the program file cannot be
    // started, and this copy goes on.
    std::function<Result<void>()> restart;
    // The native folder picker; blocks the calling task until the player answers.
    std::function<std::optional<std::filesystem::path>()> pick_folder;
    std::function<Result<void>(WindowSpec spec)> create_window;
    std::function<void(const std::string& label)> destroy_window;  // at once, no close request
    std::function<bool(const std::string& label)> has_window;
    // The running program file (the AppImage package when packaged).
    std::function<std::filesystem::path()> executable_path;
};

}  // namespace app
