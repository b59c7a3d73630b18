#pragma once
// Paths made from outside values, and where a download waits before its rename.
#include <filesystem>
#include <string_view>

#include "shell/core/error.hpp"

namespace install {

// The one check for outside values that become paths: relative, no "..", no NUL or control
// characters, not empty. Gives the value as a relative path.
Result<std::filesystem::path> safe_relative(std::string_view value);
// The same check alone, for callers that use the value as it is.
bool is_safe_relative(std::string_view value);

// Where a download is written before it is renamed onto `target`: the last extension replaced
// by "part" (x.jar -> x.part), or ".part" appended when there is none (abc, .cache).
std::filesystem::path part_path(const std::filesystem::path& target);

}  // namespace install
