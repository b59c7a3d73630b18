// The open command's row.
#include "shell/start/commands.hpp"
#include "shell/command/args/open.hpp"

namespace shell {

namespace {

using namespace command;

Result<void> open_command(Services&, const OpenArgs& a) {
    return open(a.target);
}

}  // namespace

std::span<const command::Row> commands() {
    // The array is static, so the returned span outlives the call; open has the only row.
    static constexpr command::Row rows[] = {
        row<open_command>(),
    };
    return rows;
}

}  // namespace shell
