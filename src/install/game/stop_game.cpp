// `stop_game`: asks the running game to end.
#include "install/game/commands.hpp"
#include "platform/runtime/notify.hpp"

void stop_game(Launcher& st) {
    if (st.game_running.load()) notify_one(st.stop_signal);
}
