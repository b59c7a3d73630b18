#pragma once
// Bodies of the self-update commands (boot, install_update, restart). Arguments arrive decoded; the dispatcher answers the page.
#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "state/launcher.hpp"
#include "core/settings.hpp"
#include "platform/app/handle.hpp"

namespace self_update {

Result<nlohmann::json> boot(const Settings& settings, app::Handle& app, Launcher& st, bool quick);
Result<void> install_update(const Settings& settings, app::Handle& app, bool force);
[[noreturn]] void restart(app::Handle& app);

}  // namespace self_update
