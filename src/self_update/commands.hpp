#pragma once
// Bodies of the self-update commands (boot, install_update, restart), and their rows of the
// command table.
#include <span>

#include <nlohmann/json.hpp>

#include "command/command.hpp"
#include "core/error.hpp"
#include "core/settings.hpp"
#include "platform/app/handle.hpp"
#include "state/launcher.hpp"

namespace self_update {

std::span<const command::Row> commands();

Result<nlohmann::json> boot(const Settings& settings, app::Handle& app, Launcher& st, bool quick);
Result<void> install_update(const Settings& settings, app::Handle& app, bool force);
[[noreturn]] void restart(app::Handle& app);

}  // namespace self_update
