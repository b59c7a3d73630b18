#pragma once
// The shell's own command, open: its body and its row of the command table. The other
// commands live with their subsystems (each folder's commands.hpp).
#include <span>
#include <string>

#include "shell/command/command.hpp"
#include "shell/core/error.hpp"

namespace shell {

std::span<const command::Row> commands();

}  // namespace shell

// Overloads POSIX open(2), which takes a C string and flags: one std::string picks this one.
Result<void> open(const std::string& target);
