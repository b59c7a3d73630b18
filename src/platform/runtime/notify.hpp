#pragma once
// A notification that keeps at most one pending wake-up.
// notify_one: wakes one current waiter, or leaves one pending wake-up when nobody waits.
// notify_waiters: wakes every current waiter and leaves nothing pending.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

struct Notify {
    std::mutex m;
    std::condition_variable cv;
    bool pending = false;
    std::uint64_t generation = 0;       // bumped by notify_waiters
    std::deque<std::uint64_t> waiters;  // ids of current waiters, oldest first
    std::deque<std::uint64_t> woken;    // ids chosen by notify_one
    std::uint64_t next_id = 0;
};

void notify_one(Notify& n);
void notify_waiters(Notify& n);
// Drops a pending wake-up, if any; returns whether there was one.
bool notify_clear(Notify& n);
// How many wait now.
std::size_t notify_waiting(Notify& n);
// How many times notify_waiters has run.
std::uint64_t notify_broadcasts(Notify& n);

// Waits until woken, until `cancelled()` turns true (checked whenever the notification's
// condition variable is signalled, see notify_poke) or until the deadline.
// Returns true when woken by a notification (a pending wake-up counts and is consumed).
template <class Pred>
bool notify_wait(Notify& n, Pred cancelled,
                 std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

// Signals the condition variable so waiters re-check their `cancelled` predicate.
void notify_poke(Notify& n);

#include "platform/runtime/notify_impl.hpp"
