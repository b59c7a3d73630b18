#pragma once
// Body of the install command, and its row of the command table.
#include <span>

#include <nlohmann/json.hpp>

#include "command/command.hpp"
#include "core/error.hpp"
#include "core/settings.hpp"
#include "platform/app/handle.hpp"
#include "state/launcher.hpp"

namespace install {

std::span<const command::Row> commands();

Result<nlohmann::json> install(const Settings& settings, app::Handle& app, Launcher& st, bool quick);

}  // namespace install
