#pragma once
// Bodies of the self-update commands (boot, install_update, restart), and their rows of the
// command table.
#include <span>

#include <nlohmann/json.hpp>

#include "shell/command/command.hpp"
#include "shell/core/error.hpp"
#include "shell/core/settings.hpp"
#include "platform/app/handle.hpp"
#include "shell/state/launcher.hpp"

namespace self_update {

std::span<const command::Row> commands();

}  // namespace self_update

Result<nlohmann::json> boot(const Settings& settings, app::Handle& app, Launcher& st, bool quick);
Result<void> install_update(const Settings& settings, app::Handle& app, bool force);
// Returns only when no new copy could start.
Result<void> restart(app::Handle& app);
