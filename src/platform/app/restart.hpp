#pragma once
#include "shell/core/error.hpp"

namespace app {
// Ends this process and starts a new copy; any thread. Returns only when the program file
// cannot be started (a package moved or renamed since it started), and this copy goes on.
Result<void> restart();
}  // namespace app
