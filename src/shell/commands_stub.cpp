// Commands whose bodies are not built yet answer "not available".
#include "shell/commands.hpp"

namespace shell {
Result<nlohmann::json> boot(const Settings&, app::Handle&, Launcher&, bool) { return fail("not available"); }
Result<void> install_update(const Settings&, app::Handle&, bool) { return fail("not available"); }
Result<std::optional<std::string>> move_game(app::Handle&, Launcher&) { return fail("not available"); }
}  // namespace shell
