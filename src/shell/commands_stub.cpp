// Commands whose bodies are not built yet answer "not available".
#include "shell/commands.hpp"

namespace shell {
Result<nlohmann::json> api(const Settings&, Launcher&, const std::string&, const std::string&,
                           const std::optional<nlohmann::json>&) { return fail("not available"); }
Result<std::string> game_dir(app::Handle&) { return fail("not available"); }
Result<std::array<std::uint64_t, 3>> pack_counts(app::Handle&) { return fail("not available"); }
std::optional<std::int64_t> ping(const std::string&) { return std::nullopt; }
}  // namespace shell
