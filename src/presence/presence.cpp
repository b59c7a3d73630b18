// The presence thread: owns the connection to the Discord desktop client and keeps its
// activity in step with the latest status from the page.
#include <thread>

#include "platform/discord_ipc/ipc.hpp"
#include "presence/presence.hpp"

namespace discord {

namespace {

using Receiver = runtime::Channel<std::optional<Status>>;

enum class Wait { entry, timeout, closed };

// Waits for the next entry; tells a timeout apart from a closed and empty queue.
Wait next(const Receiver& rx, std::chrono::milliseconds period, std::optional<Status>& out) {
    std::unique_lock g(rx->m);
    rx->cv.wait_for(g, period, [&] { return !rx->items.empty() || rx->closed; });
    if (!rx->items.empty()) {
        out = std::move(rx->items.front());
        rx->items.pop_front();
        return Wait::entry;
    }
    return rx->closed ? Wait::closed : Wait::timeout;
}

std::int64_t system_seconds() {
    auto s =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return s < 0 ? 0 : s;
}

}  // namespace

}  // namespace discord

Presence Presence::start(const Settings& settings) {
    auto channel = runtime::make_channel<std::optional<Status>>();
    // Nothing in there throws but a failed allocation, which should end the program (as it
    // would leaving any thread).
    // NOLINTNEXTLINE(bugprone-exception-escape)
    std::thread([channel, id = settings.DISCORD_APP_ID]() noexcept {
        discord::run(channel, {id, std::chrono::milliseconds(15000), {}});
    }).detach();
    return Presence{channel};
}

namespace discord {

void set_presence(Presence& presence, std::optional<Status> status) {
    runtime::channel_send(presence.sender, std::move(status));  // dropped once the thread ended
}

void run(const Receiver& receiver, const RunOptions& options) {
    auto now = options.now_seconds ? options.now_seconds : system_seconds;
    std::optional<discord_ipc::Client> connection;
    std::optional<Status> current;
    std::int64_t start = 0;
    for (;;) {
        std::optional<Status> entry;
        Wait w = next(receiver, options.period, entry);
        if (w == Wait::closed) return;  // the connection closes with it
        if (w == Wait::entry) {
            if (entry && (!current || current->details != entry->details)) start = now();
            else if (!entry && current) start = 0;
            current = std::move(entry);
        }
        if (!connection) {
            if (!current) continue;  // nothing to show: never connect just to clear
            auto c = discord_ipc::connect(options.app_id);
            if (!c) continue;  // Discord is optional: try again later, quietly
            connection = std::move(*c);
        }
        const auto shown = current ? activity(*current, start) : nlohmann::json(nullptr);
        if (discord_ipc::set_activity(*connection, shown)) continue;
        connection.reset();
        // The socket may have died with a Discord that is already back: one new connection
        // at once, rather than a whole period with nothing shown.
        if (!current) continue;
        auto again = discord_ipc::connect(options.app_id);
        if (!again) continue;
        connection = std::move(*again);
        if (!discord_ipc::set_activity(*connection, shown)) connection.reset();
    }
}

}  // namespace discord
