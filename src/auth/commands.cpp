// The sign-in commands' rows.
#include "auth/commands.hpp"
#include "shell/command/args/cancel_login.hpp"
#include "shell/command/args/login.hpp"
#include "shell/command/args/logout.hpp"
#include "shell/command/args/resume.hpp"

namespace auth {

namespace {

using namespace command;

// The args struct is unused; login takes the settings, the window handle and the launcher state
// from Services.
Result<nlohmann::json> login_command(Services& s, const LoginArgs&) {
    return login(s.settings, s.app, *s.st);
}

// This only destroys the sign-in window. The pending login call then fails with "Sign-in
// cancelled.", so this command itself always succeeds.
Result<void> cancel_login_command(Services& s, const CancelLoginArgs&) {
    cancel_login(s.app);
    return {};
}

// logout returns nothing, so this command always succeeds.
Result<void> logout_command(Services& s, const LogoutArgs&) {
    logout(s.settings, *s.st);
    return {};
}

Result<nlohmann::json> resume_command(Services& s, const ResumeArgs&) {
    return resume(s.settings, *s.st);
}

}  // namespace

std::span<const command::Row> commands() {
    // The array is static, so the span it returns never dangles.
    static constexpr command::Row rows[] = {
        row<login_command>(),
        row<cancel_login_command>(),
        row<logout_command>(),
        row<resume_command>(),
    };
    return rows;
}

}  // namespace auth
