#pragma once
// Discord presence: the activity the page wants shown, and the queue to the presence thread.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/runtime/channel.hpp"
#include "shell/error.hpp"
#include "shell/settings.hpp"

struct Status {
    std::string details;
    std::optional<std::string> state;
    std::optional<std::pair<std::int32_t, std::int32_t>> party;  // current, maximum
    std::vector<std::pair<std::string, std::string>> buttons;  // label, url
    bool operator==(const Status&) const = default;
};

// Object or 4-element array form; the error texts are the argument decoder's.
Result<Status> decode_status(const nlohmann::json& value);

struct Presence {
    Channel<std::optional<Status>> sender;
    // Starts the presence thread and returns the state that feeds it.
    static Presence start(const Settings& settings);
};

namespace discord {
// Queues the value for the presence thread and returns at once; an absent value clears.
void set_presence(Presence& presence, std::optional<Status> status);
}
