// `restart`: the program starts again, as after an update.
#include <unistd.h>

#include "self_update/commands.hpp"

namespace shell {

void restart(app::Handle& app) {
    app.restart();
    _exit(0);  // a handle whose restart came back still ends the process
}

}  // namespace shell
