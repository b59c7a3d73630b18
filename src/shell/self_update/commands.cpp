// The self-update commands' rows.
#include "shell/self_update/commands.hpp"

#include "shell/command/args.hpp"

namespace self_update {

namespace {

using nlohmann::json;

Result<json> boot_command(command::Services& s, const json& a) {
    auto quick = command::args::opt_bool(a, "boot", "quick");
    if (!quick) return std::unexpected(quick.error());
    return boot(s.settings, s.app, *s.st, quick->value_or(false));
}

Result<json> install_update_command(command::Services& s, const json& a) {
    auto force = command::args::opt_bool(a, "install_update", "force");
    if (!force) return std::unexpected(force.error());
    return command::answer(install_update(s.settings, s.app, force->value_or(false)));
}

Result<json> restart_command(command::Services& s, const json&) { restart(s.app); }

}  // namespace

std::span<const command::Row> commands() {
    static constexpr command::Row rows[] = {
        {"boot", command::Runs::task, boot_command},
        {"install_update", command::Runs::task, install_update_command},
        {"restart", command::Runs::main_thread, restart_command},
    };
    return rows;
}

}  // namespace self_update
