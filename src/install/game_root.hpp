#pragma once
// The game root: the per-user data directory, or the absolute path in its "location.txt".
#include <filesystem>

#include "platform/app/handle.hpp"
#include "shell/error.hpp"

Result<std::filesystem::path> game_root(app::Handle& app);
