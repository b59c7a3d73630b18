// `restart` and `stop_game`.
#include <unistd.h>

#include "platform/runtime/notify.hpp"
#include "shell/commands.hpp"

namespace shell {

void restart(app::Handle& app) {
    app.restart();
    _exit(0);  // a handle whose restart came back still ends the process
}

void stop_game(Launcher& st) {
    if (st.game_running.load()) notify_one(st.stop_signal);
}

}  // namespace shell
