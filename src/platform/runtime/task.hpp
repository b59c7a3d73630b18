#pragma once
// Tasks of the asynchronous runtime: each runs on its own detached thread.
#include <functional>

// Starts `fn` on a new thread and returns at once. `fn` must not throw.
void spawn(std::function<void()> fn);
