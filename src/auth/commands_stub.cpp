// Commands whose bodies are not built yet answer "not available".
#include "auth/commands.hpp"

namespace auth {
Result<nlohmann::json> login(const Settings&, app::Handle&, Launcher&) { return fail("not available"); }
void cancel_login(app::Handle&) {}
Result<void> logout(const Settings&, Launcher&) { return fail("not available"); }
Result<nlohmann::json> resume(const Settings&, Launcher&) { return fail("not available"); }
}  // namespace auth
