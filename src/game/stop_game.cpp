// `stop_game`: asks the running game to end.
#include "game/commands.hpp"
#include "core/notify.hpp"

namespace game {

void stop_game(Launcher& st) {
    if (st.game_running.load()) notify_one(st.stop_signal);
}

}  // namespace game
