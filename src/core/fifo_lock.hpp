#pragma once
// The record of a lock without data, granted first come, first served (a ticket lock).
// Taking it: FifoGuard in platform/runtime/fifo_lock.hpp.
#include <condition_variable>
#include <cstdint>
#include <mutex>

struct FifoLock {
    std::mutex m;
    std::condition_variable cv;
    std::uint64_t next_ticket = 0;
    std::uint64_t serving = 0;
};
