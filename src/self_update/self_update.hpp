#pragma once
// The self-updater as boot and install_update use it: the site's manifest, the configured key,
// and with `force` only the running version itself.
#include "platform/app/handle.hpp"
#include "platform/updater/updater.hpp"
#include "shell/error.hpp"
#include "shell/settings.hpp"

namespace shell {

updater::Version running_version();
Result<updater::Updater> updater(const Settings& settings, app::Handle& app, bool force);

}  // namespace shell
