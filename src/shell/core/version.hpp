#pragma once
// The launcher's version, set once by the build (the CMake project version, or its override
// for a test release). Everything that names the version reads it here.
#include <string>
#include <string_view>

// Such as "1.2.3": what boot reports, the self-updater compares and the game is told.
std::string_view launcher_version();
// "KaM-Launcher/" and the version: the User-Agent of every request the launcher makes.
std::string user_agent();
