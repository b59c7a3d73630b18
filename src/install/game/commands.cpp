// The game session commands' rows.
#include "install/game/commands.hpp"

namespace game {

namespace {

using nlohmann::json;

Result<json> play_command(command::Services& s, const json& a) {
    return command::answer(play(s.settings, s.app, *s.st, play_args_of(a)));
}

Result<json> stop_game_command(command::Services& s, const json&) {
    stop_game(*s.st);
    return json(nullptr);
}

}  // namespace

std::span<const command::Row> commands() {
    static constexpr command::Row rows[] = {
        {"play", play_command, /*op_lock_at_call*/ true},
        {"stop_game", stop_game_command},
    };
    return rows;
}

}  // namespace game
