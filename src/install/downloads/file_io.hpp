#pragma once
// Small file operations of the downloads, with the system's error texts.
#include <filesystem>
#include <string>

#include "shell/core/error.hpp"

namespace install {

// The system's text for the current errno.
Error io_error();
// The same for a saved errno value, as a failed result.
std::unexpected<Error> io_fail(int err);
// Metadata query with symbolic links followed.
bool path_exists(const std::filesystem::path& path);

}  // namespace install
