// The sign-in commands' rows.
#include "auth/commands.hpp"

namespace auth {

namespace {

using nlohmann::json;

Result<json> login_command(command::Services& s, const json&) {
    return login(s.settings, s.app, *s.st);
}

Result<json> cancel_login_command(command::Services& s, const json&) {
    cancel_login(s.app);
    return json(nullptr);
}

Result<json> logout_command(command::Services& s, const json&) {
    logout(s.settings, *s.st);
    return json(nullptr);
}

Result<json> resume_command(command::Services& s, const json&) {
    return resume(s.settings, *s.st);
}

}  // namespace

std::span<const command::Row> commands() {
    static constexpr command::Row rows[] = {
        {"login", login_command},
        {"cancel_login", cancel_login_command},
        {"logout", logout_command},
        {"resume", resume_command},
    };
    return rows;
}

}  // namespace auth
