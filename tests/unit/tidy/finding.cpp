// One finding (bugprone-use-after-move): tools/tidy must fail on it, every time.
#include <string>
#include <utility>

#include "shell/core/error.hpp"

Result<std::string> twice(std::string name) {
    std::string kept = std::move(name);
    return kept + name;
}
