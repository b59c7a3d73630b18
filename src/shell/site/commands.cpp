// The site commands' rows.
#include "shell/site/commands.hpp"

namespace site {

namespace {

using nlohmann::json;

Result<json> api_command(command::Services& s, const json& a) {
    std::optional<json> body;
    if (a.contains("body")) body = a["body"];
    return api(s.settings, *s.st, a["method"].get<std::string>(), a["path"].get<std::string>(), body);
}

Result<json> ping_command(command::Services&, const json& a) {
    auto ms = ping(a["host"].get<std::string>());
    return ms ? json(*ms) : json(nullptr);
}

}  // namespace

std::span<const command::Row> commands() {
    static constexpr command::Row rows[] = {
        {"api", api_command},
        {"ping", ping_command},
    };
    return rows;
}

}  // namespace site
