/*
 * Runs a callable on the main thread and hands its result back to the waiting caller; the promise
 * is shared so the posted task keeps it alive.
 */
#pragma once
#include <future>
#include <type_traits>

namespace app {

template <class F>
auto on_main(F fn) -> decltype(fn()) {
    using T = decltype(fn());
    if (on_main_thread()) return fn();
    auto done = std::make_shared<std::promise<T>>();
    auto result = done->get_future();
    post([done, fn = std::move(fn)]() mutable {
        if constexpr (std::is_void_v<T>) {
            fn();
            done->set_value();
        } else {
            done->set_value(fn());
        }
    });
    return result.get();
}

}  // namespace app
