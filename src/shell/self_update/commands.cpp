// The self-update commands' rows.
#include "shell/self_update/commands.hpp"

namespace self_update {

namespace {

using nlohmann::json;

Result<json> boot_command(command::Services& s, const json& a) {
    return boot(s.settings, s.app, *s.st, a.value("quick", false));
}

Result<json> install_update_command(command::Services& s, const json& a) {
    return command::answer(install_update(s.settings, s.app, a.value("force", false)));
}

Result<json> restart_command(command::Services& s, const json&) {
    return command::answer(restart(s.app));
}

}  // namespace

std::span<const command::Row> commands() {
    static constexpr command::Row rows[] = {
        {"boot", boot_command},
        {"install_update", install_update_command},
        {"restart", restart_command},
    };
    return rows;
}

}  // namespace self_update
