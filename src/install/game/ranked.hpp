#pragma once
// Ranked mode: the game runs with the managed mods only; the player's own mods, resource-pack
// selection and shader setting wait in "mods/.ranked-off" and come back afterwards.
#include <filesystem>

#include "shell/core/error.hpp"

namespace install {

// Undoes any earlier ranked preparation, then stashes the extras.
Result<void> ranked_only(const std::filesystem::path& game_dir);
// Brings back what ranked_only stashed; succeeds at once when there is no stash.
Result<void> restore_extras(const std::filesystem::path& game_dir);

}  // namespace install
