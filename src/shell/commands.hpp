#pragma once
// Bodies of the shell's own small commands. Arguments arrive decoded; the dispatcher answers
// the page. The other commands live with their subsystems (each folder's commands.hpp).
#include <cstdint>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/launcher.hpp"
#include "platform/app/handle.hpp"

namespace shell {

Result<void> open(const std::string& target);
std::optional<std::int64_t> ping(const std::string& host);
[[noreturn]] void restart(app::Handle& app);
void stop_game(Launcher& st);

}  // namespace shell
