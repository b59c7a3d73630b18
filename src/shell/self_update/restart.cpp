// `restart`: the program starts again, as after an update.
#include <unistd.h>

#include "shell/self_update/commands.hpp"

namespace self_update {

void restart(app::Handle& app) {
    app.restart();
    _exit(0);  // a handle whose restart came back still ends the process
}

}  // namespace self_update
