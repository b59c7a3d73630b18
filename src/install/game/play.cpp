#include "install/game/commands.hpp"
#include "install/game/launch.hpp"
#include "install/prepare/prepare.hpp"

namespace game {

Result<void> play(const Settings& settings, app::Handle& app, Launcher& st, const PlayArgs& args) {
    return play_with(app, st, args, settings.CLIENT_ID, [&] { return prepare(settings, app, st, /*quick*/ true); });
}

}  // namespace game
