// Where the per-user data folder is: XDG_DATA_HOME only when it is absolute.
#include <gtest/gtest.h>

#include <cstdlib>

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
