#pragma once
// src/shell/state: the one shared application state of the commands, with the records it holds.
#include <atomic>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/runtime/fifo_lock.hpp"
#include "platform/runtime/notify.hpp"
#include "shell/core/session.hpp"
#include "platform/http/client.hpp"

template <class T>
struct Guarded {
    std::mutex m;
    std::optional<T> value;
};

struct Launcher {
    http::Client client;
    Guarded<Session> session;
    FifoLock op_lock;
    Guarded<nlohmann::json> ready_key;
    Notify stop_signal;
    std::atomic<bool> game_running{false};
    SignOuts sign_outs;  // see logout
};

// Copies of the guarded values, taking the lock only for the copy.
template <class T>
std::optional<T> snapshot(Guarded<T>& g) {
    std::lock_guard l(g.m);
    return g.value;
}
