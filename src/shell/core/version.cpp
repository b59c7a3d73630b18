// Alone in its file: a program built with another version links another copy of this one.
#include "shell/core/version.hpp"

#ifndef KAM_VERSION
#error "KAM_VERSION is set by the build"
#endif

std::string_view launcher_version() {
    return KAM_VERSION;
}

std::string user_agent() {
    return "KaM-Launcher/" + std::string(launcher_version());
}
