#pragma once
// A lock without data, granted first come, first served (a ticket lock). A place in its line
// may be taken ahead, when the call that will request the lock is made, so that calls made one
// after the other get the lock in that order whenever their tasks get to it.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <utility>

struct FifoLock {
    std::mutex m;
    std::condition_variable cv;
    std::uint64_t next_ticket = 0;
    std::uint64_t serving = 0;
    std::set<std::uint64_t> given_up;  // places taken ahead and never used, not served yet
};

// Tickets handed out so far: the holder's, every waiter's and the places taken ahead.
inline std::uint64_t fifo_tickets(FifoLock& lock) {
    std::lock_guard g(lock.m);
    return lock.next_ticket;
}

// Has every waiter look again whether its turn came; changes nothing.
inline void fifo_poke(FifoLock& lock) {
    std::lock_guard g(lock.m);
    lock.cv.notify_all();
}

// Ends the turn of `ticket` (held, or given up before it came) and moves past the given-up
// places behind it. Called with `lock.m` held.
inline void fifo_pass(FifoLock& lock, std::uint64_t ticket) {
    if (ticket != lock.serving) {
        lock.given_up.insert(ticket);
        return;
    }
    ++lock.serving;
    while (!lock.given_up.empty() && *lock.given_up.begin() == lock.serving) {
        lock.given_up.erase(lock.given_up.begin());
        ++lock.serving;
    }
    lock.cv.notify_all();
}

// A place in the lock's line, taken now: a value handed to the code that will take the lock
// (FifoGuard). A place never used is given up when it ends, and the line moves on past it.
class FifoPlace {
public:
    explicit FifoPlace(FifoLock& lock) : lock_(&lock) {
        std::lock_guard g(lock.m);
        ticket_ = lock.next_ticket++;
    }
    FifoPlace(FifoPlace&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)), ticket_(other.ticket_) {}
    FifoPlace(const FifoPlace&) = delete;
    FifoPlace& operator=(const FifoPlace&) = delete;
    FifoPlace& operator=(FifoPlace&&) = delete;
    ~FifoPlace() {
        if (!lock_) return;
        std::lock_guard g(lock_->m);
        fifo_pass(*lock_, ticket_);
    }

private:
    friend class FifoGuard;
    FifoLock* lock_;  // null once used or moved
    std::uint64_t ticket_ = 0;
};

// Holds the lock for its lifetime, from the turn of the place it is given.
class FifoGuard {
public:
    // Waits for the turn of `place`, which is used up.
    explicit FifoGuard(FifoPlace&& place) : lock_(std::exchange(place.lock_, nullptr)), ticket_(place.ticket_) {
        std::unique_lock g(lock_->m);
        lock_->cv.wait(g, [&] { return lock_->serving == ticket_; });
    }
    // Takes a place at the end of the line now.
    explicit FifoGuard(FifoLock& lock) : FifoGuard(FifoPlace(lock)) {}
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;
    ~FifoGuard() {
        std::lock_guard g(lock_->m);
        fifo_pass(*lock_, ticket_);
    }

private:
    FifoLock* lock_;
    std::uint64_t ticket_ = 0;
};
