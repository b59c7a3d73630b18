// Per-user paths and the running program's path.
#include "platform/app/paths.hpp"

#include <glib.h>

#include <cstdlib>
#include <system_error>

namespace app {

std::filesystem::path user_data_dir(const std::string& identifier) {
    // XDG_DATA_HOME counts only when absolute (GLib would take a relative one, which would
    // put the game root below whatever the working directory is).
    const char* xdg = g_getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return std::filesystem::path(xdg) / identifier;
    const char* home = g_get_home_dir();
    if (!home || home[0] != '/') return {};  // no home directory known
    return std::filesystem::path(home) / ".local" / "share" / identifier;
}

std::filesystem::path user_cache_dir(const std::string& identifier) {
    return std::filesystem::path(g_get_user_cache_dir()) / identifier;
}

std::filesystem::path executable_path() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) self = "/proc/self/exe";
    // The AppImage runtime names the package it runs from in APPIMAGE and mounts it at APPDIR.
    // Both are inherited by whatever a packaged program starts, so APPIMAGE names our package
    // only while this executable lies inside APPDIR; else the update would replace another file.
    const char* image = std::getenv("APPIMAGE");
    const char* appdir = std::getenv("APPDIR");
    if (!image || !appdir || ec) return self;
    std::filesystem::path p(image), dir(appdir);
    if (!p.is_absolute() || !dir.is_absolute() || !std::filesystem::is_regular_file(p, ec)) return self;
    dir = std::filesystem::weakly_canonical(dir, ec);
    if (ec) return self;
    if (!dir.has_filename()) dir = dir.parent_path();  // a trailing slash
    auto inside = self.lexically_relative(dir);
    if (inside.empty() || *inside.begin() == ".." || *inside.begin() == ".") return self;
    return p;
}

}  // namespace app
