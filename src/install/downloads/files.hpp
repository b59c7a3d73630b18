#pragma once
// Whole-file writes that a crash can never leave half done: a temporary file beside the
// target, flushed to disk, then renamed onto it.
#include <filesystem>
#include <string_view>

#include "shell/core/error.hpp"

namespace install {

// The temporary file used for `target` (its name plus ".part", in the same folder).
std::filesystem::path temp_beside(const std::filesystem::path& target);
Result<void> write_atomic(const std::filesystem::path& target, std::string_view bytes);
Result<void> copy_atomic(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace install
