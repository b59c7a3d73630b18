#pragma once
// Bodies of the play and stop_game commands, and their rows of the command table.
#include <span>

#include "command/command.hpp"
#include "core/error.hpp"
#include "core/settings.hpp"
#include "game/play_args.hpp"
#include "platform/app/handle.hpp"
#include "state/launcher.hpp"

namespace game {

std::span<const command::Row> commands();

Result<void> play(const Settings& settings, app::Handle& app, Launcher& st, const PlayArgs& args);
void stop_game(Launcher& st);

}  // namespace game
