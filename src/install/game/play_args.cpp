// The launch options from the page's `Opts` (its generated decoder reads both forms).
#include "install/game/play_args.hpp"

namespace game {

using nlohmann::json;

Opts opts_of(const command::Opts& page) {
    return Opts{page.ram, page.width, page.height, page.fullscreen, page.tutorial, std::nullopt};
}

Opts absent_opts() {
    return opts_of(command::opts_absent);
}

Result<Opts> decode_opts(const json& value) {
    command::Opts page;
    TRY(decode(value, page));
    return opts_of(page);
}

}  // namespace game
