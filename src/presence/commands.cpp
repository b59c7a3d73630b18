// `set_presence`: the page's status for the presence thread; none or null clears it.
#include "presence/commands.hpp"

#include "presence/presence.hpp"

namespace discord {

namespace {

using nlohmann::json;

Result<json> set_presence_command(command::Services& s, const json& a) {
    std::optional<Status> status;
    if (a.contains("status")) status = status_of(a["status"]);
    set_presence(*s.presence, std::move(status));
    return json(nullptr);
}

}  // namespace

std::span<const command::Row> commands() {
    static constexpr command::Row rows[] = {
        {"set_presence", set_presence_command},
    };
    return rows;
}

}  // namespace discord
