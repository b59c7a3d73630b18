// The shared pieces of the generated argument decoders (decode.hpp): reading one value of
// each type, and the texts of the refusals.
#include "shell/command/decode.hpp"

#include <limits>

namespace command::decoding {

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

// An integer as written (no fraction, no string) within [lo, hi].
bool integer_in(const json& v, std::int64_t lo, std::uint64_t hi) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= hi;
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        return n >= lo && (n < 0 || static_cast<std::uint64_t>(n) <= hi);
    }
    return false;
}

template <class T>
Result<void> integer(const json& v, const char* name, T& out) {
    if (!v.is_number_integer()) return wrong_type(v, name);  // unsigned counts as integer
    if (!integer_in(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()))
        return fail("invalid value: " + named(v) + ", expected " + name);
    out = v.get<T>();
    return {};
}

}  // namespace

std::unexpected<Error> wrong_type(const json& v, const std::string& expected) {
    return fail("invalid type: " + named(v) + ", expected " + expected);
}

std::unexpected<Error> wrong_length(std::size_t length, const std::string& expected) {
    return fail("invalid length " + std::to_string(length) + ", expected " + expected);
}

const json* given(const json& args, std::string_view key) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    return it == args.end() || it->is_null() ? nullptr : &*it;
}

Error missing(std::string_view cmd, std::string_view key) {
    return Error{"invalid args for command " + std::string(cmd) + ": missing required key " + std::string(key)};
}

Error invalid(std::string_view cmd, std::string_view key, std::string_view why) {
    return Error{"invalid args `" + std::string(key) + "` for command " + std::string(cmd) + ": " + std::string(why)};
}

Result<void> argument(std::string_view cmd, std::string_view key, const json& v, std::string& out) {
    if (!v.is_string()) return std::unexpected(invalid(cmd, key, "expected a string, got " + shown(v)));
    out = v.get<std::string>();
    return {};
}

Result<void> argument(std::string_view cmd, std::string_view key, const json& v, bool& out) {
    if (!v.is_boolean()) return std::unexpected(invalid(cmd, key, "expected a boolean, got " + shown(v)));
    out = v.get<bool>();
    return {};
}

// Checked on the number as parsed: 80.0 and -1 are not port numbers.
Result<void> argument(std::string_view cmd, std::string_view key, const json& v, std::uint16_t& out) {
    if (!integer_in(v, 0, std::numeric_limits<std::uint16_t>::max()))
        return std::unexpected(invalid(cmd, key, "expected an integer from 0 to 65535, got " + shown(v)));
    out = v.get<std::uint16_t>();
    return {};
}

// Any value: the bridge refused the call's text past max_json_depth before it was parsed, so
// copying it is safe.
Result<void> argument(std::string_view, std::string_view, const json& v, json& out) {
    out = v;
    return {};
}

const json* field_at(const json& v, std::size_t index, std::string_view name) {
    if (v.is_array()) return index < v.size() ? &v[index] : nullptr;
    auto it = v.find(name);
    return it == v.end() ? nullptr : &*it;
}

std::unexpected<Error> missing_field(std::string_view name) {
    return fail("missing field `" + std::string(name) + "`");
}

// The array form may leave out the trailing fields that have a default.
Result<void> record_shape(const json& v, std::string_view name, std::size_t total, std::size_t least) {
    const std::string expected = "struct " + std::string(name);
    if (v.is_array()) {
        const std::size_t n = v.size();
        if (n < least || (n > total && least == total))
            return wrong_length(n, expected + " with " + std::to_string(total) + " elements");
        if (n > total) return wrong_length(n, "fewer elements in array");
        return {};
    }
    if (!v.is_object()) return wrong_type(v, expected);
    return {};
}

Result<void> value(const json& v, std::string& out) {
    if (!v.is_string()) return wrong_type(v, "a string");
    out = v.get<std::string>();
    return {};
}

Result<void> value(const json& v, bool& out) {
    if (!v.is_boolean()) return wrong_type(v, "a boolean");
    out = v.get<bool>();
    return {};
}

Result<void> value(const json& v, std::uint16_t& out) {
    return integer(v, "u16", out);
}

Result<void> value(const json& v, std::uint32_t& out) {
    return integer(v, "u32", out);
}

Result<void> value(const json& v, std::int32_t& out) {
    return integer(v, "i32", out);
}

Result<void> value(const json& v, json& out) {
    out = v;
    return {};
}

}  // namespace command::decoding
