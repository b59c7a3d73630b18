#pragma once
// A fresh folder in the temporary folder (TMPDIR, else /tmp), removed with all it holds when
// the value goes, also when the test fails: the suite checks that nothing is left there.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace support {

// The folder's path, or "" when none could be made.
inline std::filesystem::path make_temp_dir(const std::string& prefix) {
    std::error_code ec;
    auto base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string name = (base / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(name.data())) return {};
    return name;
}

struct TempDir {
    std::filesystem::path path;
    explicit TempDir(const std::string& prefix) : path(make_temp_dir(prefix)) {}
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

}  // namespace support
