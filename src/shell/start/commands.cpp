// The open command's row.
#include "shell/start/commands.hpp"

#include "shell/command/args.hpp"

namespace shell {

namespace {

using nlohmann::json;

Result<json> open_command(command::Services&, const json& a) {
    auto target = command::args::text(a, "open", "target");
    if (!target) return std::unexpected(target.error());
    return command::answer(open(*target));
}

}  // namespace

std::span<const command::Row> commands() {
    static constexpr command::Row rows[] = {
        {"open", command::Runs::main_thread, open_command},
    };
    return rows;
}

}  // namespace shell
