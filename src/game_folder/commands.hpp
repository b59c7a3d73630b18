#pragma once
// src/game_folder: the commands on the game's folder (game_dir, pack_counts, move_game).
// Bodies of the game-folder commands. Arguments arrive decoded; the dispatcher answers the page.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "state/launcher.hpp"
#include "platform/app/handle.hpp"

namespace game_folder {

Result<std::string> game_dir(app::Handle& app);
Result<std::optional<std::string>> move_game(app::Handle& app, Launcher& st);
Result<std::array<std::uint64_t, 3>> pack_counts(app::Handle& app);

}  // namespace game_folder
