#pragma once
// Every command of the bridge as bridge.json describes it (bridge_commands.cpp, written by
// tools/bridge_gen.py): its name and where it runs.
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/core/error.hpp"

namespace command {

enum class Runs {
    task,         // its own task, off the window's thread: anything that waits
    main_thread,  // at once, on the thread that dispatched it
};

struct Described {
    std::string_view name;  // as the page calls it
    Runs runs;
    // The command's decoding of the page's arguments, its record dropped: for the tests, which
    // hold every command's refusals to one table of calls.
    Result<void> (*check)(const nlohmann::json& args);
};

// In the order of their names.
std::span<const Described> described();

// The command's entry, or none for a name the bridge lacks.
inline const Described* described(std::string_view name) {
    for (const auto& d : described())
        if (d.name == name) return &d;
    return nullptr;
}

}  // namespace command
