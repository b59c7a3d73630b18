// The game session commands' rows.
#include "install/game/commands.hpp"
#include "shell/command/args/play.hpp"
#include "shell/command/args/stop_game.hpp"

namespace game {

namespace {

using namespace command;

// Forwards to play with the shared settings, app handle and launcher state; place is moved on
// rather than copied.
Result<void> play_command(Services& s, const PlayArgs& a, FifoPlace place) {
    return play(s.settings, s.app, *s.st, a, std::move(place));
}

// Stopping cannot fail here, and the arguments are ignored.
Result<void> stop_game_command(Services& s, const StopGameArgs&) {
    stop_game(*s.st);
    return {};
}

}  // namespace

std::span<const command::Row> commands() {
    // Static storage keeps the rows alive after the call, so the returned span stays valid.
    static constexpr command::Row rows[] = {
        row<play_command>(),
        row<stop_game_command>(),
    };
    return rows;
}

}  // namespace game
