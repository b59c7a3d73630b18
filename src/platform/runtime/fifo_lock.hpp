#pragma once
// A lock without data, granted first come, first served (a ticket lock).
#include <mutex>

#include "core/fifo_lock.hpp"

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
