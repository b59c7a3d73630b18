// `set_presence`: the page's status for the presence thread; none or null clears it.
#include "presence/commands.hpp"

#include "shell/command/args.hpp"
#include "presence/presence.hpp"

namespace discord {

namespace {

using nlohmann::json;

Result<json> set_presence_command(command::Services& s, const json& a) {
    std::optional<Status> status;
    if (auto raw = command::args::opt_any(a, "status")) {
        auto st = decode_status(*raw);
        if (!st) return std::unexpected(command::args::invalid("set_presence", "status", st.error().message));
        status = std::move(*st);
    }
    set_presence(*s.presence, std::move(status));
    return json(nullptr);
}

}  // namespace

std::span<const command::Row> commands() {
    static constexpr command::Row rows[] = {
        {"set_presence", command::Runs::main_thread, set_presence_command},
    };
    return rows;
}

}  // namespace discord
