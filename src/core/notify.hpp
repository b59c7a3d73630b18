#pragma once
// The record of a notification that keeps at most one pending wake-up. Waiting and waking:
// platform/runtime/notify.hpp.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

struct Notify {
    std::mutex m;
    std::condition_variable cv;
    bool pending = false;
    std::uint64_t generation = 0;  // bumped by notify_waiters
    std::deque<std::uint64_t> waiters;  // ids of current waiters, oldest first
    std::deque<std::uint64_t> woken;    // ids chosen by notify_one
    std::uint64_t next_id = 0;
};
