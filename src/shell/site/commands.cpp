// The site commands' rows.
#include "shell/site/commands.hpp"
#include "shell/command/args/api.hpp"
#include "shell/command/args/ping.hpp"

namespace site {

namespace {

using namespace command;

// The Launcher pointer in Services is dereferenced here, so this body needs Services that hold
// one.
Result<nlohmann::json> api_command(Services& s, const ApiArgs& a) {
    return api(s.settings, *s.st, a.method, a.path, a.body);
}

Result<std::optional<std::int64_t>> ping_command(Services&, const PingArgs& a) {
    return ping(a.host);
}

}  // namespace

std::span<const command::Row> commands() {
    // The array is static, so the span returned below stays valid after every call.
    static constexpr command::Row rows[] = {
        row<api_command>(),
        row<ping_command>(),
    };
    return rows;
}

}  // namespace site
