#pragma once
// An unbounded first-in-first-out queue between threads. Any number of senders; the receiver
// can wait with a time limit. Closing makes further sends drop their value.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace runtime {

template <class T>
struct ChannelState {
    std::mutex m;
    std::condition_variable cv;
    std::deque<T> items;
    bool closed = false;
};

template <class T>
using Channel = std::shared_ptr<ChannelState<T>>;

template <class T>
Channel<T> make_channel() {
    return std::make_shared<ChannelState<T>>();
}

// Returns false when the channel is closed (the value is dropped).
template <class T>
bool channel_send(const Channel<T>& ch, T value) {
    {
        std::lock_guard g(ch->m);
        if (ch->closed) return false;
        ch->items.push_back(std::move(value));
    }
    ch->cv.notify_one();
    return true;
}

// Waits up to `timeout` for an item; nothing when it timed out or the channel is closed and empty.
template <class T>
std::optional<T> channel_recv(const Channel<T>& ch, std::chrono::milliseconds timeout) {
    std::unique_lock g(ch->m);
    ch->cv.wait_for(g, timeout, [&] { return !ch->items.empty() || ch->closed; });
    if (ch->items.empty()) return std::nullopt;
    T v = std::move(ch->items.front());
    ch->items.pop_front();
    return v;
}

template <class T>
void channel_close(const Channel<T>& ch) {
    {
        std::lock_guard g(ch->m);
        ch->closed = true;
    }
    ch->cv.notify_all();
}

}  // namespace runtime
