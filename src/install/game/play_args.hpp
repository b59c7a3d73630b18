#pragma once
// The arguments of play, from the argument decoder's object form.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/core/error.hpp"

struct Opts {
    std::uint32_t ram = 4;  // GiB
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool fullscreen = false;
    bool tutorial = false;
    std::optional<std::string> join;  // set by play from its own "join" argument
};

namespace game {

struct PlayArgs {
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    bool ranked = false;
    std::optional<Opts> opts;
    std::optional<std::string> join;
};

// The "opts" argument, object or array form, through the argument decoder.
Result<Opts> decode_opts(const nlohmann::json& value);
Opts opts_of(const nlohmann::json& decoded);
// What play uses when the page sends no "opts".
Opts absent_opts();

// All of play's arguments, as the decoder left them.
PlayArgs play_args_of(const nlohmann::json& decoded);

}  // namespace game
