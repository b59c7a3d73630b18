// The install command's row.
#include "install/prepare/commands.hpp"
#include "shell/command/args/install.hpp"

namespace install {

namespace {

using namespace command;

// Forwards the quick flag and the caller's line place to install; the answer is install's JSON.
Result<nlohmann::json> install_command(Services& s, const InstallArgs& a, FifoPlace place) {
    return install(s.settings, s.app, *s.st, a.quick, std::move(place));
}

}  // namespace

// The span refers to static storage, so it stays valid after each call.
std::span<const command::Row> commands() {
    static constexpr command::Row rows[] = {
        row<install_command>(),
    };
    return rows;
}

}  // namespace install
