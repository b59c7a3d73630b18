#pragma once
// Body of the install command.
#include <nlohmann/json.hpp>

#include "platform/app/handle.hpp"
#include "core/error.hpp"
#include "state/launcher.hpp"
#include "core/settings.hpp"

namespace install {

Result<nlohmann::json> install(const Settings& settings, app::Handle& app, Launcher& st, bool quick);

}  // namespace install
