#pragma once
// Reading a whole file, the one way every room does it.
#include <expected>
#include <filesystem>
#include <string>

namespace runtime {

// The file's whole content, or the errno of the failure (ENOENT: nothing is there).
std::expected<std::string, int> read_file(const std::filesystem::path& path);

}  // namespace runtime
