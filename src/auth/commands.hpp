#pragma once
// Bodies of the sign-in commands.
#include <nlohmann/json.hpp>

#include "platform/app/handle.hpp"
#include "core/error.hpp"
#include "state/launcher.hpp"
#include "core/settings.hpp"

namespace auth {

Result<nlohmann::json> login(const Settings& settings, app::Handle& app, Launcher& st);
void cancel_login(app::Handle& app);
Result<void> logout(const Settings& settings, Launcher& st);
Result<nlohmann::json> resume(const Settings& settings, Launcher& st);  // player object or null

}  // namespace auth
