#pragma once
// Bodies of the `api` and `ping` commands, and their rows of the command table.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/command/command.hpp"
#include "shell/core/error.hpp"
#include "shell/core/settings.hpp"
#include "shell/state/launcher.hpp"

namespace site {

std::span<const command::Row> commands();  // api, ping

}  // namespace site

Result<nlohmann::json> api(const Settings& settings, Launcher& st, const std::string& method, const std::string& path,
                           const std::optional<nlohmann::json>& body);
// How long a TCP connection to a game server ("host:port") takes, in milliseconds; none
// when it cannot be made within two seconds.
std::optional<std::int64_t> ping(const std::string& host);
