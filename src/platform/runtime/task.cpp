#include "platform/runtime/task.hpp"

#include <thread>

void spawn(std::function<void()> fn) {
    std::thread([fn = std::move(fn)]() noexcept { fn(); }).detach();
}
