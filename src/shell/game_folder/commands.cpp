// The game-folder commands' rows.
#include "shell/game_folder/commands.hpp"
#include "shell/command/args/game_dir.hpp"
#include "shell/command/args/move_game.hpp"
#include "shell/command/args/pack_counts.hpp"

namespace game_folder {

namespace {

using namespace command;

// The argument struct is unused: each body forwards the handle, and for move_game the launcher
// state, to the free function of the same name.
Result<std::string> game_dir_command(Services& s, const GameDirArgs&) {
    return game_dir(s.app);
}

Result<std::optional<std::string>> move_game_command(Services& s, const MoveGameArgs&) {
    return move_game(s.app, *s.st);
}

Result<std::array<std::uint64_t, 3>> pack_counts_command(Services& s, const PackCountsArgs&) {
    return pack_counts(s.app);
}

}  // namespace

// The rows are a function-local static array, so the returned span stays valid for the life of the
// process.
std::span<const command::Row> commands() {
    static constexpr command::Row rows[] = {
        row<game_dir_command>(),
        row<move_game_command>(),
        row<pack_counts_command>(),
    };
    return rows;
}

}  // namespace game_folder
