#pragma once
// Zip archives (the Java runtime's .zip, natives jars) through libarchive.
#include <filesystem>
#include <functional>
#include <string>

#include "shell/core/error.hpp"

namespace install {

// Extracts every entry below `dest`, keeping relative paths, permissions and symbolic links.
// An entry that is absolute, climbs with "..", or would be written through a link is refused.
Result<void> unzip_all(const std::filesystem::path& archive, const std::filesystem::path& dest);

// Calls `take` with the name and uncompressed content of every regular entry for which
// `want(name)` is true, in archive order. The first failure ends the walk.
Result<void> zip_each_file(
    const std::filesystem::path& archive, const std::function<bool(const std::string& name)>& want,
    const std::function<Result<void>(const std::string& name, const std::string& content)>& take);

}  // namespace install
