// Where the per-user data folder is (XDG_DATA_HOME only when it is absolute), and which file is
// the running program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/app/paths.hpp"

TEST(AppPaths, DataHomeCountsOnlyWhenAbsolute) {
    setenv("HOME", "/home/player", 1);
    struct Case {
        const char* xdg;  // null: unset
        const char* want;
    } cases[] = {
        {"/data/xdg", "/data/xdg/com.karrowmere.launcher"},
        {"relative/xdg", "/home/player/.local/share/com.karrowmere.launcher"},
        {"", "/home/player/.local/share/com.karrowmere.launcher"},
        {nullptr, "/home/player/.local/share/com.karrowmere.launcher"},
    };
    for (auto& c : cases) {
        if (c.xdg) setenv("XDG_DATA_HOME", c.xdg, 1);
        else unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(app::user_data_dir("com.karrowmere.launcher"), c.want) << (c.xdg ? c.xdg : "(unset)");
    }
}

// APPIMAGE names the running package only while this executable lies inside APPDIR: a program
// started from another AppImage inherits both variables and must not update or restart that file.
TEST(AppPaths, AppImageCountsOnlyForAnExecutableInsideAppDir) {
    namespace fs = std::filesystem;
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path package = fs::temp_directory_path() / ("kam-paths-" + std::to_string(::getpid()) + ".AppImage");
    std::ofstream(package) << "package";
    const std::string mount = self.parent_path().string(), holder = self.parent_path().parent_path().string();
    struct Case {
        const char* name;
        std::optional<std::string> image, appdir;
        bool packaged;
    } cases[] = {
        {"inside APPDIR", package.string(), mount, true},
        {"inside an ancestor of the executable", package.string(), holder, true},
        {"APPDIR with a trailing slash", package.string(), mount + "/", true},
        {"no APPDIR (inherited from elsewhere)", package.string(), std::nullopt, false},
        {"another program's APPDIR", package.string(), "/tmp/.mount_Other", false},
        {"APPDIR a name prefix of the folder", package.string(), mount.substr(0, mount.size() - 1), false},
        {"relative APPDIR", package.string(), "build", false},
        {"APPIMAGE missing", (fs::temp_directory_path() / "kam-no-such.AppImage").string(), mount, false},
        {"relative APPIMAGE", "x.AppImage", mount, false},
        {"no APPIMAGE", std::nullopt, mount, false},
    };
    for (auto& c : cases) {
        if (c.image) setenv("APPIMAGE", c.image->c_str(), 1);
        else unsetenv("APPIMAGE");
        if (c.appdir) setenv("APPDIR", c.appdir->c_str(), 1);
        else unsetenv("APPDIR");
        EXPECT_EQ(app::executable_path(), c.packaged ? package : self) << c.name;
    }
    unsetenv("APPIMAGE");
    unsetenv("APPDIR");
    fs::remove(package);
}
