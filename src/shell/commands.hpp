#pragma once
// Body of the shell's own command, open. Arguments arrive decoded; the dispatcher answers
// the page. The other commands live with their subsystems (each folder's commands.hpp).
#include <string>

#include "core/error.hpp"

namespace shell {

Result<void> open(const std::string& target);

}  // namespace shell
