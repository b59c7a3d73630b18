#pragma once
// A lock without data, granted first come, first served (a ticket lock).
#include <condition_variable>
#include <cstdint>
#include <mutex>

struct FifoLock {
    std::mutex m;
    std::condition_variable cv;
    std::uint64_t next_ticket = 0;
    std::uint64_t serving = 0;
};

// Tickets handed out so far: the holder's and every waiter's.
inline std::uint64_t fifo_tickets(FifoLock& lock) {
    std::lock_guard g(lock.m);
    return lock.next_ticket;
}

// Has every waiter look again whether its turn came; changes nothing.
inline void fifo_poke(FifoLock& lock) {
    std::lock_guard g(lock.m);
    lock.cv.notify_all();
}

// Holds the lock for its lifetime.
class FifoGuard {
public:
    explicit FifoGuard(FifoLock& lock) : lock_(&lock) {
        std::unique_lock g(lock.m);
        const auto ticket = lock.next_ticket++;
        lock.cv.wait(g, [&] { return lock.serving == ticket; });
    }
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;
    ~FifoGuard() {
        {
            std::lock_guard g(lock_->m);
            ++lock_->serving;
        }
        lock_->cv.notify_all();
    }

private:
    FifoLock* lock_;
};
