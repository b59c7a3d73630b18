#pragma once
// What a channel holds now, taken out through its own receiving end, oldest first.
#include <chrono>
#include <vector>

#include "platform/runtime/channel.hpp"

template <class T>
std::vector<T> take_queued(const runtime::Channel<T>& ch) {
    std::vector<T> out;
    while (auto item = runtime::channel_recv(ch, std::chrono::milliseconds(0))) out.push_back(std::move(*item));
    return out;
}
