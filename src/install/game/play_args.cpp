// The launch options from the page's `Opts` (the decoder reads it as the bridge describes it,
// both forms included).
#include "install/game/play_args.hpp"

#include "shell/command/args.hpp"
#include "shell/command/bridge.hpp"

namespace game {

using nlohmann::json;

Opts opts_of(const command::Opts& page) {
    return Opts{page.ram, page.width, page.height, page.fullscreen, page.tutorial, std::nullopt};
}

Opts absent_opts() {
    command::Opts page;
    read(command::bridge().at("types").at("Opts").at("absent"), page);
    return opts_of(page);
}

Result<Opts> decode_opts(const json& value) {
    auto decoded = TRY(command::decode_value("Opts", value));
    command::Opts page;
    read(decoded, page);
    return opts_of(page);
}

}  // namespace game
