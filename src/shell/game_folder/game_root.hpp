#pragma once
// The game root: the per-user data directory, or the absolute path in its "location.txt".
// The installation fills it; move_game moves it.
#include <filesystem>

#include "platform/app/handle.hpp"
#include "shell/core/error.hpp"

Result<std::filesystem::path> game_root(app::Handle& app);
