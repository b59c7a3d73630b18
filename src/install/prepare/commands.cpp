// The install command's row.
#include "install/prepare/commands.hpp"

namespace install {

namespace {

using nlohmann::json;

Result<json> install_command(command::Services& s, const json& a) {
    return install(s.settings, s.app, *s.st, a.value("quick", false));
}

}  // namespace

std::span<const command::Row> commands() {
    static constexpr command::Row rows[] = {
        {"install", install_command, /*op_lock_at_call*/ true},
    };
    return rows;
}

}  // namespace install
