#pragma once
// The arguments of play and the launch options, from the argument records of the bridge.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/command/args/play.hpp"
#include "shell/command/bridge_types.hpp"
#include "shell/core/error.hpp"

// The launch options: the page's `Opts`, and the join code play takes from its own argument.
struct Opts {
    std::uint32_t ram = 4;  // GiB
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool fullscreen = false;
    bool tutorial = false;
    std::optional<std::string> join;  // set by play from its own "join" argument
};

namespace game {

using PlayArgs = command::PlayArgs;

// The "opts" argument, object or array form, through the argument decoder.
Result<Opts> decode_opts(const nlohmann::json& value);
Opts opts_of(const command::Opts& page);
// What play uses when the page sends no "opts".
Opts absent_opts();

}  // namespace game
