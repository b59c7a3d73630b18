#pragma once
// The launch sequence of play with the preparation handed in, so it can run on a prepared
// tree of the caller's choosing.
#include <functional>
#include <string>

#include "install/game/commands.hpp"
#include "install/prepare/prepare.hpp"

namespace game {

using PrepareStep = std::function<Result<Ready>()>;

Result<void> play_with(app::Handle& app, Launcher& st, const PlayArgs& args, const std::string& client_id,
                       const PrepareStep& prepare_step);

}  // namespace game
