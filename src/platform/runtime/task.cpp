/*
 * Starts each task on its own detached thread; an exception escaping `fn` calls std::terminate
 * through noexcept.
 */
#include "platform/runtime/task.hpp"

#include <thread>

namespace runtime {

void spawn_task(std::function<void()> fn) {
    std::thread([fn = std::move(fn)]() noexcept { fn(); }).detach();
}

}  // namespace runtime
