#pragma once
// The one shared application state of the commands.
#include <atomic>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "auth/session.hpp"
#include "platform/http/client.hpp"
#include "platform/runtime/fifo_lock.hpp"
#include "platform/runtime/notify.hpp"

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
    SignOuts sign_outs;  // see auth::logout
};

// Copies of the guarded values, taking the lock only for the copy.
template <class T>
std::optional<T> snapshot(Guarded<T>& g) {
    std::lock_guard l(g.m);
    return g.value;
}
