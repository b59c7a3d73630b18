#pragma once
// The arguments of play, and their decoding from the page's JSON object.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/core/error.hpp"

namespace game {

struct Opts {
    std::uint32_t ram = 4;  // GiB
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool fullscreen = false;
    bool tutorial = false;
    std::optional<std::string> join;  // set by play from its own "join" argument
};

struct PlayArgs {
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    bool ranked = false;
    std::optional<Opts> opts;
    std::optional<std::string> join;
};

// The "opts" argument, object or array form; the error texts are the argument decoder's.
Result<Opts> decode_opts(const nlohmann::json& value);

// All of play's arguments; the first refused one is named.
Result<PlayArgs> decode_play_args(const nlohmann::json& args);

}  // namespace game
