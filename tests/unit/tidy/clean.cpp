// Clean under .clang-tidy, and parsed through GCC's <expected>: tools/tidy must pass it.
#include <string>
#include <utility>

#include "shell/core/error.hpp"

Result<std::string> greet(std::string name) {
    if (name.empty()) return fail("no name");
    return "hello " + std::move(name);
}
