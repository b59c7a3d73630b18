// The self-update commands' rows.
#include "shell/self_update/commands.hpp"
#include "shell/command/args/boot.hpp"
#include "shell/command/args/install_update.hpp"
#include "shell/command/args/restart.hpp"

namespace self_update {

namespace {

using namespace command;

// Each body unpacks its decoded argument struct and forwards it to the free function; nothing more
// is checked here.
Result<nlohmann::json> boot_command(Services& s, const BootArgs& a) {
    return boot(s.settings, s.app, *s.st, a.quick);
}

Result<void> install_update_command(Services& s, const InstallUpdateArgs& a) {
    return install_update(s.settings, s.app, a.force);
}

Result<void> restart_command(Services& s, const RestartArgs&) {
    return restart(s.app);
}

}  // namespace

// The rows are a function-local static array, so the returned span stays valid for the life of the
// process.
std::span<const command::Row> commands() {
    static constexpr command::Row rows[] = {
        row<boot_command>(),
        row<install_update_command>(),
        row<restart_command>(),
    };
    return rows;
}

}  // namespace self_update
