#pragma once
// A whole file replaced so that a crash leaves either the old or the new content.
#include <filesystem>
#include <string_view>

#include "shell/error.hpp"

Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view bytes);
