#pragma once
#include <filesystem>
#include <string>

namespace app {
// The desktop's per-user folders joined with the app identifier. The data folder is empty
// when no home directory is known.
std::filesystem::path user_data_dir(const std::string& identifier);
std::filesystem::path user_cache_dir(const std::string& identifier);
// The running program file: the AppImage package when this executable runs from it (APPIMAGE
// set and the executable inside APPDIR), even when that file has gone since; else this
// executable as the system reports it.
std::filesystem::path executable_path();
// The same decision for the executable `self` and the values of APPIMAGE and APPDIR (null:
// unset): APPDIR counts only when it is where a runtime put the image (it holds the image's
// AppRun; never the root) and `self` lies inside it.
std::filesystem::path program_file(const std::filesystem::path& self, const char* image, const char* appdir);
}  // namespace app
