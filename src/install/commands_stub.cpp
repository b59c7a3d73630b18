// Commands whose bodies are not built yet answer "not available".
#include "install/commands.hpp"

namespace install {
Result<void> play(const Settings&, app::Handle&, Launcher&, const PlayArgs&) { return fail("not available"); }
}  // namespace install
