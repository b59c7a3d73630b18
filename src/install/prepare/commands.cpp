// The install command's row.
#include "install/prepare/commands.hpp"

#include "shell/command/args.hpp"

namespace install {

namespace {

using nlohmann::json;

Result<json> install_command(command::Services& s, const json& a) {
    auto quick = command::args::opt_bool(a, "install", "quick");
    if (!quick) return std::unexpected(quick.error());
    return install(s.settings, s.app, *s.st, quick->value_or(false));
}

}  // namespace

std::span<const command::Row> commands() {
    static constexpr command::Row rows[] = {
        {"install", command::Runs::task, install_command},
    };
    return rows;
}

}  // namespace install
