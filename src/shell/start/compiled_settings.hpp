#pragma once
// The values compiled into this build (cmake/settings.cmake). Included by main.cpp only: the
// test variant of the program defines KAM_TEST_VARIANT there and points every service at the
// stand-in origin.
#include "shell/core/settings.hpp"

static Settings compiled_settings() {
#ifdef KAM_TEST_VARIANT
    const std::string o = KAM_TEST_ORIGIN;
#ifdef KAM_TEST_SPLIT_ORIGINS
    // Each service on a loopback address of its own, the stand-in's port on each: the
    // latency benchmark puts a delaying relay on every one.
    const auto at = [port = o.substr(o.rfind(':'))](int n) { return "https://127.0.0." + std::to_string(n) + port; };
#else
    const auto at = [&o](int) { return std::string(o); };
#endif
    return Settings{
#include "shell/start/settings_standin.inc"
        .ca_file = KAM_TEST_CA_FILE,
    };
#else
    return Settings{
#include "shell/start/settings_shipped.inc"
        .ca_file = "",
    };
#endif
}
