// The game-folder commands' rows.
#include "shell/game_folder/commands.hpp"

namespace game_folder {

namespace {

using nlohmann::json;

Result<json> game_dir_command(command::Services& s, const json&) {
    return command::answer(game_dir(s.app));
}

Result<json> move_game_command(command::Services& s, const json&) {
    return command::answer(move_game(s.app, *s.st));
}

Result<json> pack_counts_command(command::Services& s, const json&) {
    return command::answer(pack_counts(s.app));
}

}  // namespace

std::span<const command::Row> commands() {
    static constexpr command::Row rows[] = {
        {"game_dir", game_dir_command},
        {"move_game", move_game_command},
        {"pack_counts", pack_counts_command},
    };
    return rows;
}

}  // namespace game_folder
