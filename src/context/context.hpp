#pragma once
// The compiled-in application context: identity, the one window, the page policy, updater
// settings, page permissions and the embedded files.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace context {

struct Identity {
    std::string_view product_name = "KaM Launcher";
    std::string_view version = "0.1.27";
    std::string_view identifier = "com.karrowmere.launcher";
    std::string_view package_name = "kam-launcher";
};

struct WindowConfig {
    std::string_view label = "main";
    std::string_view page = "index.html";
    std::string_view title = "Karrowmere Launcher";
    int width = 1280, height = 820, min_width = 1280, min_height = 820;
    bool centered = true;
};

struct Served {
    std::string bytes;          // decompressed
    std::string content_type;
    bool html = false;          // send the page policy with it
};

// Looks the exact path up in the embedded table; a missing path falls back to path + ".html",
// then the path's "index.html", then "/index.html".
std::optional<Served> serve(std::string_view path);
// The raw table lookup, decompressed; no fallback.
std::optional<std::string> embedded(std::string_view path);
std::vector<std::string_view> embedded_paths();

// The page policy sent on every HTML document, including the script hash source.
std::string content_security_policy(std::string_view bridge_origin);
std::string_view script_hash();  // "'sha256-...'" of the script bundle

// Page permissions for the framework's own commands, in the form "plugin:" module "|" command
// (e.g. "plugin:window|hide"). `local` is true for the app's own origin.
bool permitted(std::string_view command_id, std::string_view window_label, bool local);

// The default window icon: 32 x 32 RGBA, 4096 bytes.
std::string_view window_icon_rgba();

}  // namespace context
