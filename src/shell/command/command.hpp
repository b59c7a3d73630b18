#pragma once
// src/shell/command: what every subsystem's commands are made of, below the subsystems: the record
// a command is handed, its row in the command table, and the bridge's description
// (bridge.json), from which the build writes each command's argument record and its decoder
// (shell/command/args/<command>.hpp), the record types (bridge_types.hpp), the event and stage
// names (bridge_names.hpp) and the list of commands (described.hpp). Each subsystem lists its
// own rows beside its bodies, including the argument records of its own commands; the shell
// joins them with the description and dispatches.
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "shell/command/described.hpp"
#include "shell/core/error.hpp"
#include "shell/core/settings.hpp"
#include "platform/app/handle.hpp"
#include "platform/runtime/fifo_lock.hpp"

struct Launcher;
struct Presence;

namespace command {

// What the commands are handed; lives as long as the process.
struct Services {
    Settings settings;
    app::Handle app;
    Launcher* st = nullptr;
    Presence* presence = nullptr;
};

// Handed the page's arguments as they came and, for a preparation, its place in `op_lock`'s
// line; the answer goes to the page as it is. Made by `row` from a body that takes its
// command's argument record.
using Body = Result<nlohmann::json> (*)(Services& services, const nlohmann::json& args, std::optional<FifoPlace> place);

// Where it runs and what it reads come from the bridge's description.
struct Row {
    std::string_view name;  // as the page calls it
    Body body;
    // A preparation: the call takes its place in `op_lock`'s line when it is made, so two
    // preparations run in the order of their calls, whenever their tasks get to the lock. The
    // place is handed to the body.
    bool op_lock_at_call = false;
};

// A body's typed result as the page's answer: nothing is null, an empty optional is null.
template <class T>
Result<nlohmann::json> answer(Result<T> r) {
    if (!r) return std::unexpected(r.error());
    if constexpr (std::is_void_v<T>) return nlohmann::json(nullptr);
    else if constexpr (std::is_same_v<T, nlohmann::json>) return std::move(*r);
    else {
        nlohmann::json out = nullptr;
        if constexpr (requires { r->has_value(); }) {
            if (r->has_value()) out = **r;
        } else {
            out = *r;
        }
        return out;
    }
}

namespace detail {

template <class F>
struct body_of;

template <class R, class A>
struct body_of<R (*)(Services&, const A&)> {
    using Args = A;
    static constexpr bool in_line = false;
};

template <class R, class A>
struct body_of<R (*)(Services&, const A&, FifoPlace)> {
    using Args = A;
    static constexpr bool in_line = true;
};

}  // namespace detail

// The row of a body `R f(Services&, const XArgs&)`, or of a preparation's
// `R f(Services&, const XArgs&, FifoPlace)`: named by its argument record's command, its record
// decoded from the page's arguments before the body runs, its result answered as `answer` does.
template <auto body>
constexpr Row row() {
    using Of = detail::body_of<decltype(body)>;
    using Args = typename Of::Args;
    return {
        Args::command,
        [](Services& services, const nlohmann::json& given, std::optional<FifoPlace> place) -> Result<nlohmann::json> {
            Args args;
            TRY(decode(given, args));
            if constexpr (Of::in_line) {
                if (!place) return fail("internal error: no place in op_lock's line");
                return answer(body(services, args, std::move(*place)));
            } else {
                return answer(body(services, args));
            }
        },
        Of::in_line};
}

}  // namespace command
