#pragma once
// Tasks of the asynchronous runtime: each runs on its own detached thread.
#include <functional>

namespace runtime {

// Starts `fn` on a new thread and returns at once. `fn` must not throw.
void spawn_task(std::function<void()> fn);

}  // namespace runtime
