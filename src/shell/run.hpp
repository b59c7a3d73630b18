#pragma once
#include "shell/settings.hpp"

// Assembles the application and runs the window event loop; returns the exit status
// (101 after a start-up failure, with a message on standard error).
int run(const Settings& settings);
