#pragma once
// Bodies of the installation and launch commands.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "install/opts.hpp"
#include "platform/app/handle.hpp"
#include "core/error.hpp"
#include "core/launcher.hpp"
#include "core/settings.hpp"

namespace install {

Result<nlohmann::json> install(const Settings& settings, app::Handle& app, Launcher& st, bool quick);

struct PlayArgs {
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    bool ranked = false;
    std::optional<Opts> opts;
    std::optional<std::string> join;
};
Result<void> play(const Settings& settings, app::Handle& app, Launcher& st, const PlayArgs& args);

}  // namespace install
