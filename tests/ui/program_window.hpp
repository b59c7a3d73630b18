#pragma once
// Opens the window "main" with the program's own dispatcher and grant behind the real web view.
#include "context/context.hpp"
#include "harness.hpp"
#include "platform/app/app.hpp"
#include "shell/start/dispatch.hpp"

namespace ui {

inline void open_program_window(command::Services& services) {
    start_layer(
        [](std::string_view id, std::string_view label, bool local) { return context::permitted(id, label, local); });
    services.app = app::make_handle();
    world().dispatch = [&services](app::Call& c) { return shell::dispatch(services, c); };
    page("/index.html", "<!doctype html><html><body>app</body></html>");
    open_window("main");
}

}  // namespace ui
