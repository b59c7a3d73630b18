#pragma once
// Reading a command's arguments from the page's JSON object, as the bridge's description
// declares them. A required argument must be present and of its type; an optional one may be
// missing or null (both: absent); other keys are ignored. Errors name the command and the
// argument.
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/core/error.hpp"

namespace command {

// The arguments the command declares, checked: an object holding each one present, records
// in their object form with every field (an optional field absent: null). The name must be
// one of the bridge's commands.
Result<nlohmann::json> decode_args(std::string_view cmd, const nlohmann::json& args);

// One value of a record type of the bridge ("Opts", "Status"), object or array form, as its
// object form; the error texts name the value and the expected type.
Result<nlohmann::json> decode_value(std::string_view type, const nlohmann::json& value);

}  // namespace command
