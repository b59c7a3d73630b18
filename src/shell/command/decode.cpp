// The one argument decoder: every command's arguments, and the records inside them, read as
// bridge.json declares them.
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "shell/command/args.hpp"
#include "shell/command/bridge.hpp"
#include "shell/core/json_depth.hpp"

namespace command {

namespace {

using nlohmann::json;

constexpr std::size_t shown_size = 40;

std::string text_form(const std::string& s) {
    return json(s).dump(-1, ' ', false, json::error_handler_t::replace);
}

// The compact JSON text of `v` as far as `out` reaches `room` bytes: a refused value may be
// huge or nested 100,000 deep, and only its start is shown, so no more of it is walked (nor
// recursed into) than that. Texts are cut to `room` bytes before they are written: each byte
// writes at least one, so the cut lies past what is shown.
void start_of(const json& v, std::string& out, std::size_t room) {
    const auto cut = [&](const std::string& s) { return s.size() > room ? s.substr(0, room) : s; };
    if (v.is_array() || v.is_object()) {
        out += v.is_array() ? '[' : '{';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (out.size() > room) return;
            if (!first) out += ',';
            first = false;
            if (v.is_object()) out += text_form(cut(it.key())) + ":";
            start_of(*it, out, room);
        }
        out += v.is_array() ? ']' : '}';
    } else if (v.is_string()) {
        out += text_form(cut(v.get_ref<const std::string&>()));
    } else {
        out += v.dump();
    }
}

std::string start_text(const json& v) {
    std::string s;
    start_of(v, s, shown_size);
    return s;
}

std::string shown(const json& v) {
    std::string s = start_text(v);
    if (s.size() > shown_size) s = s.substr(0, 37) + "...";
    return s;
}

// How a value inside a record is named in a refusal.
std::string named(const json& v) {
    switch (v.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_float:
        return "floating point `" + v.dump() + "`";
    case json::value_t::number_unsigned:
    case json::value_t::number_integer:
        return "integer `" + v.dump() + "`";
    case json::value_t::string: {
        std::string s = start_text(v);
        if (s.size() > shown_size) s = s.substr(0, 37) + "...\"";
        return "string " + s;
    }
    case json::value_t::array:
        return "sequence";
    default:
        return "map";
    }
}

std::unexpected<Error> wrong_type(const json& v, const std::string& expected) {
    return fail("invalid type: " + named(v) + ", expected " + expected);
}

// An integer as written (no fraction, no string) within [lo, hi].
bool integer_in(const json& v, std::int64_t lo, std::uint64_t hi) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= hi;
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        return n >= lo && (n < 0 || static_cast<std::uint64_t>(n) <= hi);
    }
    return false;
}

Result<json> value_of(const json& type, const json& v);

Result<json> integer(const json& v, const char* name, std::int64_t lo, std::uint64_t hi) {
    if (!v.is_number_integer()) return wrong_type(v, name);  // unsigned counts as integer
    if (!integer_in(v, lo, hi)) return fail("invalid value: " + named(v) + ", expected " + name);
    return v;
}

Result<json> tuple(const json& types, const json& v) {
    const std::string expected = "a tuple of size " + std::to_string(types.size());
    if (!v.is_array()) return wrong_type(v, expected);
    if (v.size() != types.size()) return fail("invalid length " + std::to_string(v.size()) + ", expected " + expected);
    json out = json::array();
    for (std::size_t i = 0; i < types.size(); ++i) {
        auto e = TRY(value_of(types[i], v[i]));
        out.push_back(std::move(e));
    }
    return out;
}

Result<json> record(const std::string& name, const json& v) {
    const json& fields = bridge().at("types").at(name).at("fields");
    const std::size_t total = fields.size();
    // The array form may leave out the trailing fields that have a default.
    std::size_t least = 0;
    for (std::size_t i = 0; i < total; ++i)
        if (!fields[i].contains("default")) least = i + 1;
    json out = json::object();
    auto field = [&](const json& f, const json* given) -> Result<void> {
        const std::string& key = f["name"].get_ref<const std::string&>();
        if (!given) {
            if (f.value("required", false)) return fail("missing field `" + key + "`");
            out[key] = f.contains("default") ? f["default"] : json(nullptr);
            return {};
        }
        if (given->is_null() && !f.value("required", false) && !f.contains("default")) {
            out[key] = nullptr;
            return {};
        }
        auto r = TRY(value_of(f["type"], *given));
        out[key] = std::move(r);
        return {};
    };
    if (v.is_array()) {
        const std::size_t n = v.size();
        if (n < least || (n > total && least == total))
            return fail("invalid length " + std::to_string(n) + ", expected struct " + name + " with " +
                        std::to_string(total) + " elements");
        if (n > total) return fail("invalid length " + std::to_string(n) + ", expected fewer elements in array");
        for (std::size_t i = 0; i < total; ++i) {
            const json* given = i < n ? &v[i] : nullptr;
            TRY(field(fields[i], given));
        }
        return out;
    }
    if (!v.is_object()) return wrong_type(v, "struct " + name);
    for (const auto& f : fields) {
        auto it = v.find(f["name"].get_ref<const std::string&>());
        TRY(field(f, it == v.end() ? nullptr : &*it));
    }
    return out;
}

// A value inside a record, by its type in the description.
Result<json> value_of(const json& type, const json& v) {
    if (type.is_array()) return tuple(type, v);
    if (type.is_object()) {
        if (!v.is_array()) return wrong_type(v, "a sequence");
        json out = json::array();
        for (const auto& e : v) {
            auto r = TRY(value_of(type["list"], e));
            out.push_back(std::move(r));
        }
        return out;
    }
    const std::string& t = type.get_ref<const std::string&>();
    if (t == "text") return v.is_string() ? Result<json>(v) : wrong_type(v, "a string");
    if (t == "bool") return v.is_boolean() ? Result<json>(v) : wrong_type(v, "a boolean");
    if (t == "u16") return integer(v, "u16", 0, std::numeric_limits<std::uint16_t>::max());
    if (t == "u32") return integer(v, "u32", 0, std::numeric_limits<std::uint32_t>::max());
    if (t == "i32")
        return integer(v, "i32", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    if (t == "any") return v;
    return record(t, v);
}

// Walked with a list of its own, not by recursion, so any depth is safe.
bool nested_too_deep(const json& v) {
    std::vector<std::pair<const json*, int>> todo{{&v, 0}};
    while (!todo.empty()) {
        const auto [at, depth] = todo.back();
        todo.pop_back();
        if (!at->is_structured()) continue;
        if (depth + 1 > max_json_depth) return true;
        for (const auto& e : *at) todo.emplace_back(&e, depth + 1);
    }
    return false;
}

Error invalid(std::string_view cmd, std::string_view key, std::string_view why) {
    return Error{"invalid args `" + std::string(key) + "` for command " + std::string(cmd) + ": " + std::string(why)};
}

// A top-level argument; its refusal names the command and the key.
Result<json> argument(std::string_view cmd, const std::string& key, const std::string& type, const json& v) {
    if (type == "text" && !v.is_string())
        return std::unexpected(invalid(cmd, key, "expected a string, got " + shown(v)));
    if (type == "bool" && !v.is_boolean())
        return std::unexpected(invalid(cmd, key, "expected a boolean, got " + shown(v)));
    // Checked on the number as parsed: 80.0 and -1 are not port numbers.
    if (type == "u16" && !integer_in(v, 0, 65535))
        return std::unexpected(invalid(cmd, key, "expected an integer from 0 to 65535, got " + shown(v)));
    // Copying a value, as writing it, recurses once per level: past the bridge's own limit
    // it would overflow the stack.
    if (type == "any" && nested_too_deep(v))
        return std::unexpected(
            invalid(cmd, key, "nested more than " + std::to_string(max_json_depth) + " levels deep"));
    if (type == "text" || type == "bool" || type == "u16" || type == "any") return v;
    auto r = record(type, v);
    if (!r) return std::unexpected(invalid(cmd, key, r.error().message));
    return r;
}

}  // namespace

Result<json> decode_value(std::string_view type, const json& value) {
    const std::string name(type);
    if (!bridge()["types"].contains(name)) return fail("the bridge has no type " + name);
    return record(name, value);
}

Result<json> decode_args(std::string_view cmd, const json& args) {
    const json* entry = described(cmd);
    if (!entry) return fail("the bridge has no command " + std::string(cmd));
    json out = json::object();
    for (const auto& [key, arg] : (*entry)["args"].items()) {
        const json* v = nullptr;
        if (args.is_object())
            if (auto it = args.find(key); it != args.end() && !it->is_null()) v = &*it;
        if (!v) {
            if (arg.value("required", false))
                return fail("invalid args for command " + std::string(cmd) + ": missing required key " + key);
            continue;
        }
        auto r = TRY(argument(cmd, key, arg["type"].get_ref<const std::string&>(), *v));
        out[key] = std::move(r);
    }
    return out;
}

const json& bridge() {
    static const json description = json::parse(bridge_text);
    return description;
}

const json* described(std::string_view name) {
    const json& commands = bridge()["commands"];
    auto it = commands.find(name);
    return it == commands.end() ? nullptr : &*it;
}

}  // namespace command
