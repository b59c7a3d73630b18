/*
 * Starts play through play_with, passing the client id and a preparation that may take the quick
 * path.
 */
#include "install/commands.hpp"
#include "install/launch.hpp"
#include "install/prepare.hpp"

namespace install {

Result<void> play(const Settings& settings, app::Handle& app, Launcher& st, const PlayArgs& args) {
    return play_with(app, st, args, settings.client_id,
                     [&] { return prepare(settings, app, st, /*quick*/ true); });
}

}  // namespace install
