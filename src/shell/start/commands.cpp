// The open command's row.
#include "shell/start/commands.hpp"

namespace shell {

namespace {

using nlohmann::json;

Result<json> open_command(command::Services&, const json& a) {
    return command::answer(open(a["target"].get<std::string>()));
}

}  // namespace

std::span<const command::Row> commands() {
    static constexpr command::Row rows[] = {
        {"open", open_command},
    };
    return rows;
}

}  // namespace shell
