// The game session commands' rows.
#include "install/game/commands.hpp"

namespace game {

namespace {

using namespace command;

Result<void> play_command(Services& s, const PlayArgs& a) {
    return play(s.settings, s.app, *s.st, a);
}

Result<void> stop_game_command(Services& s, const StopGameArgs&) {
    stop_game(*s.st);
    return {};
}

}  // namespace

std::span<const command::Row> commands() {
    static constexpr command::Row rows[] = {
        row<play_command>(/*op_lock_at_call*/ true),
        row<stop_game_command>(),
    };
    return rows;
}

}  // namespace game
