#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/runtime/channel.hpp"
#include "platform/runtime/fifo_lock.hpp"
#include "platform/runtime/notify.hpp"

using namespace std::chrono_literals;

namespace {
auto soon(std::chrono::milliseconds ms) {
    return std::chrono::steady_clock::now() + ms;
}
bool never() {
    return false;
}
}  // namespace

TEST(Notify, OneWakeUpIsKeptWhenNobodyWaits) {
    Notify n;
    notify_one(n);
    notify_one(n);  // still one
    EXPECT_TRUE(notify_wait(n, never, soon(10ms)));
    EXPECT_FALSE(notify_wait(n, never, soon(10ms)));
}

TEST(Notify, NotifyWaitersKeepsNothingPending) {
    Notify n;
    notify_waiters(n);
    EXPECT_FALSE(notify_wait(n, never, soon(10ms)));
}

TEST(Notify, NotifyWaitersWakesEveryCurrentWaiter) {
    Notify n;
    std::atomic<int> woken{0};
    std::vector<std::thread> ts;
    for (int i = 0; i < 3; ++i) ts.emplace_back([&] { woken += notify_wait(n, never, soon(5s)) ? 1 : 0; });
    while (notify_waiting(n) != 3) std::this_thread::yield();
    notify_waiters(n);
    for (auto& t : ts) t.join();
    EXPECT_EQ(woken, 3);
    EXPECT_FALSE(notify_wait(n, never, soon(10ms)));
}

TEST(Notify, NotifyOneWakesOneWaiterAndLeavesNothingPending) {
    Notify n;
    std::atomic<int> woken{0};
    std::vector<std::thread> ts;
    for (int i = 0; i < 2; ++i) ts.emplace_back([&] { woken += notify_wait(n, never, soon(300ms)) ? 1 : 0; });
    while (notify_waiting(n) != 2) std::this_thread::yield();
    notify_one(n);
    for (auto& t : ts) t.join();
    EXPECT_EQ(woken, 1);
    EXPECT_FALSE(notify_wait(n, never, soon(10ms)));
}

TEST(Notify, CancelledWaitReturnsFalse) {
    // The waiter is seen waiting before it is cancelled. It runs detached on shared state, so a
    // poke that never reaches it fails the test instead of hanging it.
    auto n = std::make_shared<Notify>();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::promise<bool> done;
    auto result = done.get_future();
    std::thread([n, stop, done = std::move(done)]() mutable {
        done.set_value(notify_wait(*n, [&] { return stop->load(); }));
    }).detach();
    bool waiting = false;
    for (auto end = soon(10s); !waiting && std::chrono::steady_clock::now() < end;) {
        std::this_thread::yield();
        waiting = notify_waiting(*n) == 1;
    }
    ASSERT_TRUE(waiting) << "the thread never waited";
    EXPECT_EQ(result.wait_for(0s), std::future_status::timeout) << "the wait ended before the cancel";
    *stop = true;
    notify_poke(*n);
    if (result.wait_for(10s) != std::future_status::ready) {
        ADD_FAILURE() << "the poke did not end the cancelled wait";
        notify_waiters(*n);  // frees the thread if waking works at all
        return;
    }
    EXPECT_FALSE(result.get());
}

TEST(FifoLock, GrantedInArrivalOrder) {
    FifoLock lock;
    std::vector<int> order;
    std::mutex om;
    std::optional<FifoGuard> first(std::in_place, lock);
    std::vector<std::thread> ts;
    for (int i = 0; i < 5; ++i) {
        ts.emplace_back([&, i] {
            FifoGuard g(lock);
            std::lock_guard l(om);
            order.push_back(i);
        });
        // wait until thread i holds its ticket before starting the next one
        while (fifo_tickets(lock) != static_cast<std::uint64_t>(i) + 2) std::this_thread::yield();
    }
    first.reset();
    for (auto& t : ts) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

// A lost wake-up hangs only now and then: many rounds of one holder releasing four queued
// waiters, each round with its own deadline. A round that misses it is rescued (woken again
// until every waiter got through) so the failure is reported instead of hanging the run.
TEST(FifoLock, OrderAndWakeUpsHoldOverManyRounds) {
    constexpr int rounds = 300, waiters = 4;
    FifoLock lock;
    for (int round = 0; round < rounds; ++round) {
        std::vector<int> order;
        std::mutex om;
        std::optional<FifoGuard> holder(std::in_place, lock);
        const std::uint64_t first_ticket = fifo_tickets(lock);
        std::vector<std::future<void>> done;
        for (int i = 0; i < waiters; ++i) {
            done.push_back(std::async(std::launch::async, [&, i] {
                FifoGuard g(lock);
                std::lock_guard l(om);
                order.push_back(i);
            }));
            // waiter i holds its ticket before the next comes
            while (fifo_tickets(lock) != first_ticket + static_cast<std::uint64_t>(i) + 1) std::this_thread::yield();
        }
        holder.reset();
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        bool hung = false;
        for (auto& d : done) hung |= d.wait_until(deadline) != std::future_status::ready;
        for (auto& d : done)
            while (d.wait_for(1ms) != std::future_status::ready) fifo_poke(lock);
        ASSERT_FALSE(hung) << "round " << round << ": a waiter was never woken";
        ASSERT_EQ(order, (std::vector<int>{0, 1, 2, 3})) << "round " << round;
    }
}

// Waits for a task that waits for `lock`; one still waiting after 10 s is let through, so a
// stopped line fails the test instead of hanging it.
bool got_through(FifoLock& lock, std::future<void>& task) {
    if (task.wait_for(10s) == std::future_status::ready) return true;
    while (task.wait_for(1ms) != std::future_status::ready) {
        std::lock_guard g(lock.m);
        lock.serving = lock.next_ticket - 1;
        lock.cv.notify_all();
    }
    return false;
}

// Places taken ahead are served in the order they were taken, whenever their holders get to
// the lock; one never used is given up, whether its turn has come or not, and the line moves
// on past it.
TEST(FifoLock, PlacesTakenAheadServeInTheirOrderAndUnusedOnesAreSkipped) {
    FifoLock lock;
    std::vector<char> order;
    std::mutex om;
    std::optional<FifoPlace> a(std::in_place, lock), b(std::in_place, lock);
    FifoPlace c(lock);
    std::optional<FifoPlace> d(std::in_place, lock);
    auto use = [&](FifoPlace place, char name) {
        return std::async(std::launch::async, [&, place = std::move(place), name]() mutable {
            FifoGuard g(std::move(place));
            std::lock_guard l(om);
            order.push_back(name);
        });
    };
    auto last = use(std::move(c), 'c');  // waits for a's and b's turns
    auto second = use(std::move(*b), 'b');
    d.reset();  // never used, behind the others
    std::this_thread::sleep_for(50ms);
    {
        std::lock_guard l(om);
        EXPECT_TRUE(order.empty());
    }
    a.reset();  // never used, and its turn had come
    ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(last.wait_for(10s), std::future_status::ready);
    auto fresh = std::async(std::launch::async, [&] { FifoGuard g(lock); });
    EXPECT_TRUE(got_through(lock, fresh)) << "the line stopped at a place given up";
    EXPECT_EQ(order, (std::vector<char>{'b', 'c'}));
}

// A place given up while another holds the lock is skipped when its turn comes, also after a
// place that was used: the place a guard took is passed once, when the guard ends, and not
// again when the place itself ends. Every guard here is given its place, which outlives it,
// as a task's does.
TEST(FifoLock, APlaceGivenUpBeforeItsTurnIsSkipped) {
    for (const bool used_one_first : {false, true}) {
        SCOPED_TRACE(used_one_first ? "after a place that was used" : "first");
        FifoLock lock;
        if (used_one_first) {
            FifoPlace used(lock);
            FifoGuard g(std::move(used));
        }
        FifoPlace held(lock);
        std::optional<FifoGuard> holder(std::in_place, std::move(held));
        { FifoPlace unused(lock); }
        FifoPlace next(lock);
        auto later = std::async(std::launch::async, [&] { FifoGuard g(std::move(next)); });
        holder.reset();
        EXPECT_TRUE(got_through(lock, later)) << "the line stopped at the place given up";
    }
}

TEST(Channel, ClosedChannelDropsSends) {
    auto ch = runtime::make_channel<int>();
    EXPECT_TRUE(runtime::channel_send(ch, 1));
    runtime::channel_close(ch);
    EXPECT_FALSE(runtime::channel_send(ch, 2));
    EXPECT_EQ(runtime::channel_recv(ch, 10ms), 1);
    EXPECT_EQ(runtime::channel_recv(ch, 10ms), std::nullopt);
}
