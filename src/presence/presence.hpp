#pragma once
// Discord presence: the activity the page wants shown, and the queue to the presence thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/runtime/channel.hpp"
#include "shell/command/bridge_types.hpp"
#include "shell/core/error.hpp"
#include "shell/core/settings.hpp"

// What the page wants shown: `details`, `state`, `party` (current, maximum), `buttons` (label,
// url), as the bridge describes its "Status".
using Status = command::Status;

namespace discord {

// Object or 4-element array form, read by the argument decoder as the bridge describes it.
Result<Status> decode_status(const nlohmann::json& value);

}  // namespace discord

struct Presence {
    runtime::Channel<std::optional<Status>> sender;
    // Starts the presence thread and returns the state that feeds it. The thread is never
    // joined; std::system_error when it cannot be created.
    static Presence start(const Settings& settings);
};

namespace discord {

// Queues the value for the presence thread and returns at once; an absent value clears.
void set_presence(Presence& presence, std::optional<Status> status);

struct RunOptions {
    std::string app_id;
    // While connected the activity is sent again this often; while a status is set and
    // Discord is not reachable, a connection is tried this often.
    std::chrono::milliseconds period{15000};
    // Whole seconds since the epoch; empty: the system clock.
    std::function<std::int64_t()> now_seconds;
};

// The activity Discord shows for a status whose elapsed time counts from `start`.
nlohmann::json activity(const Status& status, std::int64_t start);

// The body of the presence thread: keeps Discord's activity in step with the latest status
// taken from `receiver`; returns once the channel is closed and empty.
void run(const runtime::Channel<std::optional<Status>>& receiver, const RunOptions& options);

}  // namespace discord
