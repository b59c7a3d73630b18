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

// APPIMAGE names the running package only while this executable lies inside APPDIR, and APPDIR
// only counts where a runtime put the image (its AppRun at the top): a program started from
// another AppImage inherits both variables and must not update or restart that file, and
// APPDIR=/ or a folder such as /tmp holds every executable.
TEST(AppPaths, AppImageCountsOnlyForAnExecutableInsideTheImage) {
    namespace fs = std::filesystem;
    const fs::path base = fs::weakly_canonical(fs::temp_directory_path()) / ("kam-paths-" + std::to_string(::getpid()));
    const fs::path package = base / "KaM-Launcher.AppImage", gone = base / "kam-no-such.AppImage";
    const fs::path image = base / "img", linked = base / "linked", plain = base / "plain", other = base / "img2";
    for (auto& d : {image, linked, plain, other}) fs::create_directories(d / "usr" / "bin");
    std::ofstream(package) << "package";
    std::ofstream(image / "AppRun") << "#!/bin/sh\n";
    std::ofstream(other / "AppRun") << "#!/bin/sh\n";
    fs::create_symlink("usr/bin/kam-launcher", linked / "AppRun");
    const fs::path self = image / "usr" / "bin" / "kam-launcher";
    const std::string p = package.string(), in = image.string();
    struct Case {
        const char* name;
        std::optional<std::string> image, appdir;
        fs::path self;
        bool packaged;  // the program file is what APPIMAGE names
    } cases[] = {
        {"inside the image", p, in, self, true},
        {"APPDIR with a trailing slash", p, in + "/", self, true},
        {"an image whose AppRun is a link", p, linked.string(), linked / "usr" / "bin" / "kam-launcher", true},
        {"no APPDIR (inherited from elsewhere)", p, std::nullopt, self, false},
        {"another program's APPDIR", p, "/tmp/.mount_Other", self, false},
        {"another image's folder", p, other.string(), self, false},
        {"APPDIR a name prefix of the folder", p, in, other / "usr" / "bin" / "kam-launcher", false},
        {"APPDIR the root", p, "/", self, false},
        {"APPDIR the root, twice slashed", p, "//", self, false},
        {"APPDIR a mount point that holds no image", p, "/proc", "/proc/1/exe", false},
        {"APPDIR a folder without AppRun", p, plain.string(), plain / "usr" / "bin" / "kam-launcher", false},
        {"APPDIR a folder above the image", p, base.string(), self, false},
        {"relative APPDIR", p, "img", self, false},
        {"APPIMAGE gone since the start (moved or renamed)", gone.string(), in, self, true},
        {"relative APPIMAGE", "x.AppImage", in, self, false},
        {"no APPIMAGE", std::nullopt, in, self, false},
    };
    for (auto& c : cases) {
        auto got = app::program_file(c.self, c.image ? c.image->c_str() : nullptr,
                                     c.appdir ? c.appdir->c_str() : nullptr);
        EXPECT_EQ(got, c.packaged ? fs::path(*c.image) : c.self) << c.name;
    }

    // The variables as this process has them: the root as APPDIR names this executable.
    const fs::path me = fs::read_symlink("/proc/self/exe");
    setenv("APPIMAGE", p.c_str(), 1);
    setenv("APPDIR", "/", 1);
    EXPECT_EQ(app::executable_path(), me);
    unsetenv("APPDIR");
    EXPECT_EQ(app::executable_path(), me);
    unsetenv("APPIMAGE");
    fs::remove_all(base);
}
