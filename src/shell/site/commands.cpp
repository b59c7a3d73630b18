// The site commands' rows.
#include "shell/site/commands.hpp"

#include "shell/command/args.hpp"

namespace site {

namespace {

using nlohmann::json;

Result<json> api_command(command::Services& s, const json& a) {
    auto method = command::args::text(a, "api", "method");
    if (!method) return std::unexpected(method.error());
    auto path = command::args::text(a, "api", "path");
    if (!path) return std::unexpected(path.error());
    return api(s.settings, *s.st, *method, *path, command::args::opt_any(a, "body"));
}

Result<json> ping_command(command::Services&, const json& a) {
    auto host = command::args::text(a, "ping", "host");
    if (!host) return std::unexpected(host.error());
    auto ms = ping(*host);
    return ms ? json(*ms) : json(nullptr);
}

}  // namespace

std::span<const command::Row> commands() {
    static constexpr command::Row rows[] = {
        {"api", command::Runs::task, api_command},
        {"ping", command::Runs::task, ping_command},
    };
    return rows;
}

}  // namespace site
