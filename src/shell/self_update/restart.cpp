// `restart`: the program starts again, as after an update.
#include "shell/self_update/commands.hpp"

Result<void> restart(app::Handle& app) {
    return app.restart();  // the real one comes back only when it failed; test handles record it
}
