/*
 * Hands play to play_with, along with a quick preparation that takes over the caller's place in
 * the operation line.
 */
#include "install/game/commands.hpp"
#include "install/game/launch.hpp"
#include "install/prepare/prepare.hpp"

Result<void> play(const Settings& settings, app::Handle& app, Launcher& st, const game::PlayArgs& args,
                  FifoPlace place) {
    return game::play_with(app, st, args, settings.CLIENT_ID,
                           [&] { return prepare(settings, app, st, /*quick*/ true, std::move(place)); });
}
