#pragma once
#include "shell/core/settings.hpp"

struct RunOptions {
    bool automation = false;  // test builds: let WebDriver drive the main view
};

// Assembles the application and runs the window event loop; returns the exit status
// (101 after a start-up failure, with a message on standard error).
int run(const Settings& settings);
int run(const Settings& settings, const RunOptions& options);
