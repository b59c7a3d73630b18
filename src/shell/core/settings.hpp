#pragma once
// Every origin and identifier the program uses. Code that needs one receives a Settings;
// tests build their own pointing at stand-ins on 127.0.0.1.
#include <string>

struct Settings {
    // One std::string per kam_setting line of cmake/settings.cmake (made at configure time).
#include "shell/core/settings_members.inc"
    std::string ca_file;  // extra CA file to trust; empty: system store only
};
