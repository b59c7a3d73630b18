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
    // The AppImage runtime names the package it runs from; the update replaces that file.
    if (const char* image = std::getenv("APPIMAGE")) {
        std::filesystem::path p(image);
        std::error_code ec;
        if (p.is_absolute() && std::filesystem::is_regular_file(p, ec)) return p;
    }
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path("/proc/self/exe") : self;
}

}  // namespace app
