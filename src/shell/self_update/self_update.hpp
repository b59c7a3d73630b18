#pragma once
// src/shell/self_update: the boot and install_update commands, over platform/self_updater.
// The self-updater as boot and install_update use it: the site's manifest, the configured key,
// and with `force` only the running version itself.
#include "platform/app/handle.hpp"
#include "platform/self_updater/updater.hpp"
#include "shell/core/error.hpp"
#include "shell/core/settings.hpp"

namespace self_update {

self_updater::Version running_version();

}  // namespace self_update

Result<self_updater::Updater> updater(const Settings& settings, app::Handle& app, bool force);
