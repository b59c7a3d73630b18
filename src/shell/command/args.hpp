#pragma once
// Reading command arguments from the page's JSON object. A required argument must be present
// and of its type; an optional one may be missing or null (both: absent); other keys are
// ignored. Errors name the command and the argument.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/core/error.hpp"

namespace command::args {

Result<std::string> text(const nlohmann::json& args, std::string_view cmd, std::string_view key);
Result<std::optional<std::string>> opt_text(const nlohmann::json& args, std::string_view cmd,
                                            std::string_view key);
Result<std::optional<bool>> opt_bool(const nlohmann::json& args, std::string_view cmd,
                                     std::string_view key);
// An integer 0-65535 as written by the page: no fraction, no sign, no string.
Result<std::optional<std::uint16_t>> opt_u16(const nlohmann::json& args, std::string_view cmd,
                                             std::string_view key);
// Any JSON value; null counts as absent.
std::optional<nlohmann::json> opt_any(const nlohmann::json& args, std::string_view key);

// The message for a value that a command's own decoder refused.
Error invalid(std::string_view cmd, std::string_view key, std::string_view why);

}  // namespace command::args
