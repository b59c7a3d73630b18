#pragma once
// src/shell: the top, used by main.cpp alone: the command table, the start-up and the wiring.
// The command dispatcher: the seventeen commands of the page, their arguments and where each
// runs (on the main thread, or as its own task).
#include "platform/app/app.hpp"
#include "platform/app/handle.hpp"
#include "presence/presence.hpp"
#include "state/launcher.hpp"
#include "core/settings.hpp"

namespace shell {

// What the commands are handed; lives as long as the process.
struct Services {
    Settings settings;
    app::Handle app;
    Launcher* st = nullptr;
    presence::Presence* presence = nullptr;
};

// Handles a call of one of the program's commands and answers it exactly once (now, or when
// its task ends). Returns false, answering nothing, for any other name.
bool dispatch(Services& services, app::Call& call);

}  // namespace shell
