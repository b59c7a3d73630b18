#pragma once
// Body of the install command, and its row of the command table.
#include <span>

#include <nlohmann/json.hpp>

#include "shell/command/command.hpp"
#include "shell/core/error.hpp"
#include "shell/core/settings.hpp"
#include "platform/app/handle.hpp"
#include "platform/runtime/fifo_lock.hpp"
#include "shell/state/launcher.hpp"

namespace install {

std::span<const command::Row> commands();

// A preparation: `place` is its place in st.op_lock's line.
Result<nlohmann::json> install(const Settings& settings, app::Handle& app, Launcher& st, bool quick, FifoPlace place);

}  // namespace install
