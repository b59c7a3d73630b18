#pragma once
// The end of a launched game: it belongs with the launch, which started it and set up ranked
// mode, so the game log only follows the game's output.
#include <filesystem>

#include "shell/state/launcher.hpp"
#include "platform/app/handle.hpp"
#include "platform/runtime/process.hpp"

namespace game {

struct Launch {
    app::Handle app;
    runtime::Child child;
    std::filesystem::path game_path;
};

}  // namespace game

// Waits for the game's end or a stop request (then kills the game), undoes ranked mode,
// frees the launch slot and sends "game-exit".
void wait_game_exit(game::Launch launch, Launcher& st);
