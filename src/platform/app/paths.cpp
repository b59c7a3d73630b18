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

namespace {

// Where an AppImage runtime put the image, mounted or extracted into a folder of its own, the
// image's AppRun stands at the top. The root, or a folder such as /home or /tmp (often a mount
// point too), holds none, and every executable would lie inside it.
bool image_folder(const std::filesystem::path& dir) {
    if (dir == dir.root_path()) return false;
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(dir / "AppRun", ec));
}

}  // namespace

std::filesystem::path program_file(const std::filesystem::path& self, const char* image, const char* appdir) {
    // The AppImage runtime names the package it runs from in APPIMAGE and puts the image at
    // APPDIR. Both are inherited by whatever a packaged program starts, so APPIMAGE names our
    // package only while this executable lies inside APPDIR; else the update would replace
    // another file. A package moved or renamed while it runs is still the program file: the
    // update must fail on its name, not land on the copy inside the image.
    if (!image || !appdir) return self;
    std::error_code ec;
    std::filesystem::path p(image), dir(appdir);
    if (!p.is_absolute() || !dir.is_absolute()) return self;
    dir = std::filesystem::weakly_canonical(dir, ec);
    if (ec) return self;
    if (!dir.has_filename()) dir = dir.parent_path();  // a trailing slash
    if (!image_folder(dir)) return self;
    auto inside = self.lexically_relative(dir);
    if (inside.empty() || *inside.begin() == ".." || *inside.begin() == ".") return self;
    return p;
}

std::filesystem::path executable_path() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "/proc/self/exe";
    return program_file(self, std::getenv("APPIMAGE"), std::getenv("APPDIR"));
}

}  // namespace app
