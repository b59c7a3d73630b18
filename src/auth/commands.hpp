#pragma once
// Bodies of the sign-in commands, and their rows of the command table.
#include <span>

#include <nlohmann/json.hpp>

#include "command/command.hpp"
#include "core/error.hpp"
#include "core/settings.hpp"
#include "platform/app/handle.hpp"
#include "state/launcher.hpp"

namespace auth {

std::span<const command::Row> commands();  // login, cancel_login, logout, resume

Result<nlohmann::json> login(const Settings& settings, app::Handle& app, Launcher& st);
void cancel_login(app::Handle& app);
void logout(const Settings& settings, Launcher& st);
Result<nlohmann::json> resume(const Settings& settings, Launcher& st);  // player object or null

}  // namespace auth
