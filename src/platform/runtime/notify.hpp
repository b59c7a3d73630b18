#pragma once
// A notification that keeps at most one pending wake-up.
// notify_one: wakes one current waiter, or leaves one pending wake-up when nobody waits.
// notify_waiters: wakes every current waiter and leaves nothing pending.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "core/notify.hpp"

void notify_one(Notify& n);
void notify_waiters(Notify& n);
// Drops a pending wake-up, if any; returns whether there was one.
bool notify_clear(Notify& n);

// Waits until woken, until `cancelled()` turns true (checked whenever the notification's
// condition variable is signalled, see notify_poke) or until the deadline.
// Returns true when woken by a notification (a pending wake-up counts and is consumed).
template <class Pred>
bool notify_wait(Notify& n, Pred cancelled,
                 std::chrono::steady_clock::time_point deadline =
                     std::chrono::steady_clock::time_point::max());

// Signals the condition variable so waiters re-check their `cancelled` predicate.
void notify_poke(Notify& n);

#include "platform/runtime/notify_impl.hpp"
