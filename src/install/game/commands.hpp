#pragma once
// Bodies of the play and stop_game commands, and their rows of the command table.
#include <span>

#include "shell/command/command.hpp"
#include "shell/core/error.hpp"
#include "shell/core/settings.hpp"
#include "install/game/play_args.hpp"
#include "platform/app/handle.hpp"
#include "platform/runtime/fifo_lock.hpp"
#include "shell/state/launcher.hpp"

namespace game {

std::span<const command::Row> commands();

}  // namespace game

// `place` is its preparation's place in st.op_lock's line.
Result<void> play(const Settings& settings, app::Handle& app, Launcher& st, const game::PlayArgs& args,
                  FifoPlace place);
void stop_game(Launcher& st);
