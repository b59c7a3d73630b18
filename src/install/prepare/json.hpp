#pragma once
// The documents of the installation read from disk, and their string members.
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/core/error.hpp"

namespace install {

Result<nlohmann::json> read_json(const std::filesystem::path& path);

// The string member of an object, "" when missing or not a string.
std::string s(const nlohmann::json& value, std::string_view key);

}  // namespace install
