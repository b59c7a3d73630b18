#pragma once
// Bodies of the shell's commands. Arguments arrive decoded; the dispatcher answers the page.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/app/handle.hpp"
#include "shell/error.hpp"
#include "shell/launcher.hpp"
#include "shell/settings.hpp"

namespace shell {

Result<nlohmann::json> api(const Settings& settings, Launcher& st, const std::string& method,
                           const std::string& path, const std::optional<nlohmann::json>& body);
Result<nlohmann::json> boot(const Settings& settings, app::Handle& app, Launcher& st, bool quick);
Result<void> install_update(const Settings& settings, app::Handle& app, bool force);
Result<std::string> game_dir(app::Handle& app);
Result<std::optional<std::string>> move_game(app::Handle& app, Launcher& st);
Result<void> open(const std::string& target);
Result<std::array<std::uint64_t, 3>> pack_counts(app::Handle& app);
std::optional<std::int64_t> ping(const std::string& host);
[[noreturn]] void restart(app::Handle& app);
void stop_game(Launcher& st);

}  // namespace shell
