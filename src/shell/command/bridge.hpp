#pragma once
// The description of the bridge (bridge.json beside this file): the commands, their arguments,
// the events and the progress stages. The senders name events and stages through `event` and
// `stage`, so a name the description lacks does not compile.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/command/bridge_text.hpp"

namespace command {

// The description, parsed once.
const nlohmann::json& bridge();

// The command's entry ("runs", "args", "result"), or null for a name the bridge lacks.
const nlohmann::json* described(std::string_view name);

namespace detail {

// The text of the value of a top-level member: its [...] or {...}.
consteval std::string_view section(std::string_view key) {
    // The key in quotes; found without a std::string, which clang cannot build at compile time
    // from GCC 12's library (clang-tidy reads this file too).
    auto at = bridge_text.find(key);
    while (at != std::string_view::npos &&
           (at == 0 || bridge_text[at - 1] != '"' || bridge_text.substr(at + key.size(), 1) != "\""))
        at = bridge_text.find(key, at + 1);
    if (at == std::string_view::npos) throw "the bridge has no such member";
    auto open = bridge_text.find_first_of("[{", at);
    int depth = 0;
    bool in_text = false;
    for (auto i = open; i < bridge_text.size(); ++i) {
        const char c = bridge_text[i];
        if (in_text) {
            if (c == '\\') ++i;
            else if (c == '"') in_text = false;
        } else if (c == '"') {
            in_text = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if ((c == ']' || c == '}') && --depth == 0) {
            return bridge_text.substr(open, i + 1 - open);
        }
    }
    throw "the bridge's text is cut short";
}

// Whether a name stands at the first level of a section: a key of its object (followed by a
// colon) or an element of its list.
consteval bool lists(std::string_view key, std::string_view name) {
    const std::string_view text = section(key);
    const bool object = text.front() == '{';
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '[' || c == '{') ++depth;
        else if (c == ']' || c == '}') --depth;
        else if (c == '"') {
            auto end = i + 1;
            while (text[end] != '"') end += text[end] == '\\' ? 2 : 1;
            const auto word = text.substr(i + 1, end - i - 1);
            auto next = text.find_first_not_of(" \n\t\r", end + 1);
            const bool is_key = text[next] == ':';
            if (depth == 1 && word == name && is_key == object) return true;
            i = end;
        }
    }
    return false;
}

}  // namespace detail

// An event name of the bridge, checked when compiled.
consteval const char* event(const char* name) {
    if (!detail::lists("events", name)) throw "not an event of the bridge";
    return name;
}

// A stage name of the progress event, checked when compiled.
consteval const char* stage(const char* name) {
    if (!detail::lists("stages", name)) throw "not a stage of the bridge";
    return name;
}

}  // namespace command
