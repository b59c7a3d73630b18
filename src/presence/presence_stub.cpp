// Presence is not built yet: statuses are queued and never shown.
#include "presence/presence.hpp"

Result<Status> decode_status(const nlohmann::json&) { return fail("not available"); }
Presence Presence::start(const Settings&) { return Presence{make_channel<std::optional<Status>>()}; }
namespace discord {
void set_presence(Presence& presence, std::optional<Status> status) {
    channel_send(presence.sender, std::move(status));
}
}  // namespace discord
