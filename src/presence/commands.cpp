// `set_presence`: the page's status for the presence thread; none or null clears it.
#include "presence/commands.hpp"
#include "shell/command/args/set_presence.hpp"

#include "presence/presence.hpp"

namespace discord {

namespace {

using namespace command;

Result<void> set_presence_command(Services& s, const SetPresenceArgs& a) {
    set_presence(*s.presence, a.status);
    return {};
}

}  // namespace

std::span<const command::Row> commands() {
    static constexpr command::Row rows[] = {
        row<set_presence_command>(),
    };
    return rows;
}

}  // namespace discord
