#pragma once
// The presence command's row of the command table (set_presence).
#include <span>

#include "shell/command/command.hpp"

namespace discord {

std::span<const command::Row> commands();

}  // namespace discord
