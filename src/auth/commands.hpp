#pragma once
// Bodies of the sign-in commands, and their rows of the command table.
#include <span>

#include <nlohmann/json.hpp>

#include "shell/command/command.hpp"
#include "shell/core/error.hpp"
#include "shell/core/settings.hpp"
#include "platform/app/handle.hpp"
#include "shell/state/launcher.hpp"

namespace auth {

std::span<const command::Row> commands();  // login, cancel_login, logout, resume

}  // namespace auth

Result<nlohmann::json> login(const Settings& settings, app::Handle& app, Launcher& st);
void cancel_login(app::Handle& app);
void logout(const Settings& settings, Launcher& st);
Result<nlohmann::json> resume(const Settings& settings, Launcher& st);  // player object or null
