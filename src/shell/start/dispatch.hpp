#pragma once
// src/shell/start: the top, used by main.cpp alone: the command table, the start-up and the wiring.
// The dispatcher: joins the subsystems' command rows with the bridge's description into one
// table and runs a call of the page where the description says (on the main thread, or as its
// own task), its arguments decoded first.
#include <functional>
#include <map>
#include <span>
#include <string_view>

#include "shell/command/command.hpp"
#include "shell/core/error.hpp"
#include "platform/app/app.hpp"
#include "platform/runtime/task.hpp"

namespace shell {

// A row with where the description says it runs.
struct Command {
    std::string_view name;
    command::Runs runs;
    command::Body body;
    bool op_lock_at_call = false;
};

using Table = std::map<std::string_view, Command, std::less<>>;

// The rows of every table by name; a name in two rows is refused, and so is a row the
// bridge does not describe or a described command without a row.
Result<Table> join(std::span<const std::span<const command::Row>> tables);

// Every subsystem's rows, one table each.
std::span<const std::span<const command::Row>> subsystem_tables();

// The program's table: the rows of every subsystem.
Result<Table> program_commands();

// How a task is started: runtime::spawn_task, or a test's stand-in for it.
using Spawn = void (*)(std::function<void()> fn);

// Handles a call of one of the program's commands and answers it exactly once (now, or when
// its task ends). Returns false, answering nothing, for any other name.
bool dispatch(command::Services& services, app::Call& call, Spawn spawn = runtime::spawn_task);

}  // namespace shell
