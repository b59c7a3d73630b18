// Start-up is not built yet.
#include <cstdio>

#include "shell/run.hpp"

int run(const Settings&) {
    std::fputs("kam-launcher: start-up not built yet\n", stderr);
    return 101;
}
