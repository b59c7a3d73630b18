#pragma once
// Waiting until others queued for a FifoLock, so a test knows the order they will get it in.
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/runtime/fifo_lock.hpp"

// True once `n` tickets of `lock` have been handed out; false after a minute.
inline bool wait_for_tickets(FifoLock& lock, std::uint64_t n) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (fifo_tickets(lock) < n) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
