#pragma once
// Bodies of the `api` and `ping` commands. Arguments arrive decoded; the dispatcher answers
// the page.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "state/launcher.hpp"
#include "core/settings.hpp"

namespace site {

Result<nlohmann::json> api(const Settings& settings, Launcher& st, const std::string& method,
                           const std::string& path, const std::optional<nlohmann::json>& body);
// How long a TCP connection to a game server ("host:port") takes, in milliseconds; none
// when it cannot be made within two seconds.
std::optional<std::int64_t> ping(const std::string& host);

}  // namespace site
