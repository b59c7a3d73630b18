/*
 * Checks parsed JSON against a shape in a small notation: a string shape lists alternatives split
 * on '|', each a named type, a quoted literal or an '@' reference into the types table; a list
 * shape gives one shape for every item; an object shape names members, with a trailing '?' for
 * optional ones and '*' for any member it does not name. misfits walks value and shape together
 * and collects every mismatch with its path, so one check reports them all.
 */
#pragma once
// Checks a reply of the project site against a shape of tests/fixtures/site/shapes.json (its
// README gives the notation). The page's stand-in test has the same rules in JavaScript.
#include <cmath>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace site_shapes {

using nlohmann::json;

// A file of tests/fixtures/site, parsed.
inline json fixture(const std::string& dir, const std::string& name) {
    // A missing or unreadable file throws instead of parsing an empty stream.
    std::ifstream in(dir + "/" + name);
    if (!in) throw std::runtime_error("cannot read " + dir + "/" + name);
    return json::parse(in);
}

inline bool named(const json& v, const std::string& name) {
    // Matches a date, 'T', a time with an optional fraction, then 'Z' or a signed hour and minute
    // offset; regex_match needs the whole string to fit.
    static const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d))");
    if (name == "string") return v.is_string();
    if (name == "number") return v.is_number() && std::isfinite(v.get<double>());
    // A float with no fraction counts too, so 3.0 is an integer and 3.5 is not.
    if (name == "integer")
        return v.is_number_integer() || (v.is_number_float() && v.get<double>() == std::floor(v.get<double>()));
    if (name == "boolean") return v.is_boolean();
    if (name == "null") return v.is_null();
    if (name == "time") return v.is_string() && std::regex_match(v.get<std::string>(), time);
    if (name == "any") return true;
    throw std::runtime_error("unknown type \"" + name + "\"");
}

// An empty text gives no parts, and a trailing empty part is dropped: "a|" gives ["a"], while "|a"
// gives ["", "a"].
inline std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, by);) out.push_back(part);
    return out;
}

// Every way `value` falls short of `shape`, one "where: what" text each; empty when it fits.
inline std::vector<std::string> misfits(const json& value, const json& shape, const json& types,
                                        const std::string& where = "") {
    // Only the "is not" texts name the top as "(reply)"; member paths build on `where`, so a
    // missing top-level field reads ".name: missing".
    const std::string at = where.empty() ? "(reply)" : where;
    auto type_of = [&](const std::string& ref) -> const json& {
        if (!types.contains(ref)) throw std::runtime_error("unknown shape \"@" + ref + "\"");
        return types.at(ref);
    };
    if (shape.is_string()) {
        const auto text = shape.get<std::string>();
        const auto alternatives = split(text, '|');
        for (const auto& alt : alternatives) {
            // A quoted alternative loses its first and last character and must equal the value, so
            // 'open'|'closed' fits "open"; the first alternative that fits ends the check.
            const bool fits = alt.starts_with('@')    ? misfits(value, type_of(alt.substr(1)), types, where).empty()
                              : alt.starts_with('\'') ? value == json(alt.substr(1, alt.size() - 2))
                                                      : named(value, alt);
            if (fits) return {};
        }
        // One reference alone: say what inside it is wrong.
        if (alternatives.size() == 1 && text.starts_with('@'))
            return misfits(value, type_of(text.substr(1)), types, where);
        return {at + ": " + value.dump() + " is not " + text};
    }
    if (shape.is_array()) {
        if (!value.is_array()) return {at + ": " + value.dump() + " is not a list"};
        std::vector<std::string> out;
        // Only the first element of the shape list is used, and an empty value list always fits.
        for (std::size_t i = 0; i < value.size(); ++i)
            for (auto& m : misfits(value[i], shape[0], types, where + "[" + std::to_string(i) + "]")) out.push_back(m);
        return out;
    }
    if (!value.is_object()) return {at + ": " + value.dump() + " is not an object"};
    std::vector<std::string> out;
    std::set<std::string> known;
    for (auto& [key, member] : shape.items()) {
        if (key == "*") continue;
        // A key "name?" checks member "name" only when it is present; "*" is left for the loop
        // below.
        const bool optional = key.ends_with('?');
        const auto name = optional ? key.substr(0, key.size() - 1) : key;
        known.insert(name);
        if (!value.contains(name)) {
            if (!optional) out.push_back(where + "." + name + ": missing");
            continue;
        }
        for (auto& m : misfits(value[name], member, types, where + "." + name)) out.push_back(m);
    }
    // Members the shape does not name are checked against "*" when it exists, otherwise each one
    // is reported.
    for (auto& [name, v] : value.items()) {
        if (known.contains(name)) continue;
        if (shape.contains("*"))
            for (auto& m : misfits(v, shape["*"], types, where + "." + name)) out.push_back(m);
        else out.push_back(where + "." + name + ": no reader expects it");
    }
    return out;
}

}  // namespace site_shapes
