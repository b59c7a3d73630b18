#pragma once
// The compiled-in application context: identity, the one window, the page policy, updater
// settings, page permissions and the embedded files.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/settings.hpp"
#include "shell/core/version.hpp"
#include "platform/app/app.hpp"

namespace context {

struct Identity {
    std::string_view product_name = "KaM Launcher";
    std::string_view version = launcher_version();
    std::string_view identifier = "com.karrowmere.launcher";
    std::string_view package_name = "kam-launcher";
};

struct WindowConfig {
    std::string_view label = "main";
    std::string_view page = "index.html";
    std::string_view title = "Karrowmere Launcher";
    int width = 1280, height = 820, min_width = 1280, min_height = 820;
    bool centered = true;
    // A screen whose work area is smaller gets a window of the work area, with the page
    // zoomed to fit; below this scale its smallest texts stop being legible.
    double min_zoom = 0.75;
    std::string_view background = "#0d0305";  // the palette's ground (--ink-red)
};

// What the window layer opens for the window "main".
app::AppWindow main_window(const WindowConfig& config = {});

using Served = app::Served;

// Looks the exact path up in the embedded table; a missing path falls back to path + ".html",
// then the path's "index.html", then "/index.html".
std::optional<Served> serve(std::string_view path);
// The content type that follows the path's extension ("application/octet-stream" when none).
std::string_view content_type(std::string_view path);
// The raw table lookup, decompressed; no fallback. Paths match exactly, case included.
std::optional<std::string> embedded(std::string_view path);
std::vector<std::string_view> embedded_paths();

// The page policy sent on every HTML document, including the script hash source.
std::string content_security_policy(std::string_view bridge_origin);
std::string_view script_hash();  // "'sha256-...'" of the script bundle
// Hashes of a document's inline scripts ("/index.html" has none).
std::vector<std::string_view> document_script_hashes(std::string_view path);

// Page permissions for the window's built-in commands. A command id is "plugin:" module "|"
// command, with the core modules named "app", "event", "image", "menu", "path", "resources",
// "tray", "webview" and "window" (e.g. "plugin:window|hide", "plugin:event|listen"); the
// bridge sends exactly this id. `local` is true for a page on the app's own origin. Granted
// only to local pages of the window "main"; nothing of the dialog or updater is granted.
bool permitted(std::string_view command_id, std::string_view window_label, bool local);
// The granted command ids.
std::span<const std::string_view> granted_commands();

// What the self-updater reads: its one endpoint, the key packages are signed with, and that
// a signature must name the version it was made for.
struct UpdaterConfig {
    std::string endpoint;
    std::string pubkey;
    bool require_signed_version = true;
};
UpdaterConfig updater_config(const Settings& settings);

// The default window icon: 32 x 32 RGBA, 4096 bytes.
std::string_view window_icon_rgba();

}  // namespace context
