#pragma once
// Sessions of WebKitWebDriver for the idle and start-up benchmark: a browser (the test variant
// of the program, or the bare reference window) started through the driver, waited on until
// its screen shows.
#include <chrono>
#include <optional>
#include <string>

#include "e2e/webdriver.hpp"

namespace bench_session {

struct Browser {
    const char* name;  // as printed
    std::string program;
    std::string shown;  // CSS of what marks its screen as there
};

struct Running {
    webdriver::Driver driver;
    int pid = -1;                                   // the browser process, below the driver
    std::chrono::steady_clock::time_point began{};  // just before the session request
    double start_ms = 0;                            // from `began` to `shown` found
};

// Starts the driver and a session of `b`, and polls until `b.shown` is found.
std::optional<Running> start(const Browser& b, std::string* error);
void stop(Running& r);  // ends the session; the browser quits

// Waits for `css` to be found, polling at the same step for every browser.
bool wait_for(webdriver::Driver& d, const std::string& css, std::chrono::milliseconds limit);

// With the world running: drives the program from its first start to the play screen (terms,
// the boot that installs everything, sign-in, continue) and quits it, leaving the profile
// signed in and installed.
bool first_start(const std::string& program, std::string* error);

}  // namespace bench_session
