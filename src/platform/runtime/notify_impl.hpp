/*
 * Implements the blocking wait for Notify: a waiter first consumes a pending wake-up, otherwise
 * registers an id and sleeps on the condition variable until its id shows up in `woken`, the
 * generation moves on, `cancelled()` holds or the deadline passes.
 */
#pragma once
#include <algorithm>

template <class Pred>
bool notify_wait(Notify& n, Pred cancelled, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock g(n.m);
    if (n.pending) {
        n.pending = false;
        return true;
    }
    const auto id = n.next_id++;
    const auto gen = n.generation;
    n.waiters.push_back(id);
    bool woken = false;
    for (;;) {
        if (auto it = std::find(n.woken.begin(), n.woken.end(), id); it != n.woken.end()) {
            n.woken.erase(it);
            woken = true;
            break;
        }
        if (n.generation != gen) {
            woken = true;
            break;
        }
        if (cancelled()) break;
        if (deadline == std::chrono::steady_clock::time_point::max()) {
            n.cv.wait(g);
        } else if (n.cv.wait_until(g, deadline) == std::cv_status::timeout) {
            if (auto it = std::find(n.woken.begin(), n.woken.end(), id); it != n.woken.end()) {
                n.woken.erase(it);
                woken = true;
            }
            break;
        }
    }
    if (auto it = std::find(n.waiters.begin(), n.waiters.end(), id); it != n.waiters.end()) n.waiters.erase(it);
    return woken;
}
