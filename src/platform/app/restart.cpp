// Restart: a new copy of the program replaces this process.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/app/paths.hpp"
#include "platform/app/restart.hpp"
#include "platform/app/single_instance.hpp"
#include "platform/runtime/process.hpp"

namespace app {

Result<void> restart() {
    const auto program = executable_path();
    // Ending first would leave the player with no launcher at all.
    if (::access(program.c_str(), X_OK) != 0)
        return fail("cannot start " + program.string() + " again: " + std::strerror(errno));
    // The new copy must find the name free, or it would only focus us and end.
    release_single_instance();
    auto child = runtime::spawn_process(runtime::Spec{program.string(), {}, {}});
    if (!child) std::fprintf(stderr, "kam-launcher: restart failed: %s\n", child.error().message.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(child ? 0 : 1);
}

}  // namespace app
