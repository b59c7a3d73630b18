#pragma once
// Small file operations of the downloads, with the system's error texts.
#include <filesystem>
#include <string>

#include "shell/core/error.hpp"

namespace install {

// "{what} {path}: {system text}" for the current errno.
Error io_error(std::string_view what, const std::filesystem::path& path);
// The same for a saved errno value, as a failed result.
std::unexpected<Error> io_fail(std::string_view what, int err, const std::filesystem::path& path);
Result<std::string> read_file(const std::filesystem::path& path);
// Metadata query with symbolic links followed.
bool path_exists(const std::filesystem::path& path);

}  // namespace install
