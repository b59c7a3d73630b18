// Play's arguments from the decoder's object form (the decoder reads them as the bridge
// describes them, the launch options' two forms included).
#include "install/game/play_args.hpp"

#include "shell/command/args.hpp"
#include "shell/command/bridge.hpp"

namespace game {

using nlohmann::json;

Opts opts_of(const json& decoded) {
    Opts o;
    o.ram = decoded["ram"].get<std::uint32_t>();
    o.width = decoded["width"].get<std::uint32_t>();
    o.height = decoded["height"].get<std::uint32_t>();
    o.fullscreen = decoded["fullscreen"].get<bool>();
    o.tutorial = decoded["tutorial"].get<bool>();
    return o;
}

Opts absent_opts() {
    return opts_of(command::bridge().at("types").at("Opts").at("absent"));
}

Result<Opts> decode_opts(const json& value) {
    auto decoded = command::decode_value("Opts", value);
    if (!decoded) return std::unexpected(decoded.error());
    return opts_of(*decoded);
}

PlayArgs play_args_of(const json& decoded) {
    PlayArgs p;
    if (decoded.contains("host")) p.host = decoded["host"].get<std::string>();
    if (decoded.contains("port")) p.port = decoded["port"].get<std::uint16_t>();
    p.ranked = decoded.value("ranked", false);
    if (decoded.contains("opts")) p.opts = opts_of(decoded["opts"]);
    if (decoded.contains("join")) p.join = decoded["join"].get<std::string>();
    return p;
}

}  // namespace game
