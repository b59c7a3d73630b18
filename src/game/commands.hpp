#pragma once
// Bodies of the play and stop_game commands.
#include <cstdint>
#include <optional>
#include <string>

#include "game/opts.hpp"
#include "platform/app/handle.hpp"
#include "core/error.hpp"
#include "state/launcher.hpp"
#include "core/settings.hpp"

namespace game {

struct PlayArgs {
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    bool ranked = false;
    std::optional<Opts> opts;
    std::optional<std::string> join;
};
Result<void> play(const Settings& settings, app::Handle& app, Launcher& st, const PlayArgs& args);
void stop_game(Launcher& st);

}  // namespace game
