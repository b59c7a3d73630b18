// Commands whose bodies are not built yet answer "not available".
#include "install/commands.hpp"

namespace install {
Result<nlohmann::json> install(const Settings&, app::Handle&, Launcher&, bool) { return fail("not available"); }
Result<void> play(const Settings&, app::Handle&, Launcher&, const PlayArgs&) { return fail("not available"); }
}  // namespace install
