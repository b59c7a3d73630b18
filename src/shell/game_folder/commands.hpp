#pragma once
// src/shell/game_folder: the commands on the game's folder (game_dir, pack_counts, move_game).
// Their bodies, and their rows of the command table.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "shell/command/command.hpp"
#include "shell/core/error.hpp"
#include "platform/app/handle.hpp"
#include "shell/state/launcher.hpp"

namespace game_folder {

std::span<const command::Row> commands();

}  // namespace game_folder

Result<std::string> game_dir(app::Handle& app);
Result<std::optional<std::string>> move_game(app::Handle& app, Launcher& st);
Result<std::array<std::uint64_t, 3>> pack_counts(app::Handle& app);
