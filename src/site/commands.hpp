#pragma once
// The body of the `api` command. Arguments arrive decoded; the dispatcher answers the page.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/launcher.hpp"
#include "core/settings.hpp"

namespace shell {

Result<nlohmann::json> api(const Settings& settings, Launcher& st, const std::string& method,
                           const std::string& path, const std::optional<nlohmann::json>& body);

}  // namespace shell
