// The game session commands' rows.
#include "install/game/commands.hpp"

namespace game {

namespace {

using nlohmann::json;

Result<json> play_command(command::Services& s, const json& a) {
    auto args = decode_play_args(a);
    if (!args) return std::unexpected(args.error());
    return command::answer(play(s.settings, s.app, *s.st, *args));
}

Result<json> stop_game_command(command::Services& s, const json&) {
    stop_game(*s.st);
    return json(nullptr);
}

}  // namespace

std::span<const command::Row> commands() {
    static constexpr command::Row rows[] = {
        {"play", command::Runs::task, play_command},
        {"stop_game", command::Runs::main_thread, stop_game_command},
    };
    return rows;
}

}  // namespace game
