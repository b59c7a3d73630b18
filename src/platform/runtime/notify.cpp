/*
 * Wakes threads that wait on a Notify, with each step taken under its mutex. notify_one marks the
 * first listed waiter not yet woken, or leaves the wakeup pending when there is none.
 * notify_waiters bumps a generation that broadcasts are counted by. The other calls clear or read
 * this state.
 */
#include "platform/runtime/notify.hpp"

void notify_one(Notify& n) {
    {
        std::lock_guard g(n.m);
        // A waiter already chosen but not yet running counts as woken.
        for (auto id : n.waiters) {
            if (std::find(n.woken.begin(), n.woken.end(), id) == n.woken.end()) {
                n.woken.push_back(id);
                n.cv.notify_all();
                return;
            }
        }
        // With no waiter left to mark, the wakeup is kept for later; notify_clear takes it.
        n.pending = true;
    }
}

void notify_waiters(Notify& n) {
    std::lock_guard g(n.m);
    // Each broadcast raises the generation, so notify_broadcasts can show whether one came between
    // two reads.
    ++n.generation;
    n.cv.notify_all();
}

bool notify_clear(Notify& n) {
    std::lock_guard g(n.m);
    const bool was = n.pending;
    n.pending = false;
    return was;
}

void notify_poke(Notify& n) {
    std::lock_guard g(n.m);
    n.cv.notify_all();
}

std::uint64_t notify_broadcasts(Notify& n) {
    std::lock_guard g(n.m);
    return n.generation;
}

std::size_t notify_waiting(Notify& n) {
    std::lock_guard g(n.m);
    return n.waiters.size();
}
