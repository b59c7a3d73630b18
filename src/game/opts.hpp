#pragma once
// Launch options sent by the page as the "opts" argument of play.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.hpp"

namespace game {

struct Opts {
    std::uint32_t ram = 4;  // GiB
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool fullscreen = false;
    bool tutorial = false;
    std::optional<std::string> join;  // set by play from its own "join" argument
};

// Object or array form; the error texts are the argument decoder's.
Result<Opts> decode_opts(const nlohmann::json& value);

}  // namespace game
