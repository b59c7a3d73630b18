// Decoding play's arguments. The texts of the launch options match those the argument
// decoder gives for every other argument, so the page sees one style of message.
#include "install/game/play_args.hpp"

#include <charconv>
#include <cstdio>
#include <limits>

#include "shell/command/args.hpp"

namespace game {
namespace {

using nlohmann::json;

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[12];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string float_text(double d) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, ec == std::errc() ? end : buf);
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

// How a value is named in an invalid-type text.
std::string unexpected(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
        case json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
        case json::value_t::number_float: return "floating point `" + float_text(v.get<double>()) + "`";
        case json::value_t::string: return "string " + quoted(v.get_ref<const std::string&>());
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "value";
    }
}

std::unexpected<Error> invalid_type(const json& v, const std::string& expected) {
    return fail("invalid type: " + unexpected(v) + ", expected " + expected);
}

Result<std::uint32_t> read_u32(const json& v) {
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n > std::numeric_limits<std::uint32_t>::max())
            return fail("invalid value: integer `" + std::to_string(n) + "`, expected u32");
        return static_cast<std::uint32_t>(n);
    }
    if (v.is_number_integer())  // only negative values land here
        return fail("invalid value: integer `" + std::to_string(v.get<std::int64_t>()) + "`, expected u32");
    return invalid_type(v, "u32");
}

Result<bool> read_bool(const json& v) {
    if (v.is_boolean()) return v.get<bool>();
    return invalid_type(v, "a boolean");
}

// Fields in the order of the array form.
constexpr const char* kFields[] = {"ram", "width", "height", "fullscreen", "tutorial"};

Result<void> read_field(Opts& o, int index, const json& v) {
    switch (index) {
        case 0: case 1: case 2: {
            auto n = read_u32(v);
            if (!n) return std::unexpected(n.error());
            (index == 0 ? o.ram : index == 1 ? o.width : o.height) = *n;
            return {};
        }
        default: {
            auto b = read_bool(v);
            if (!b) return std::unexpected(b.error());
            (index == 3 ? o.fullscreen : o.tutorial) = *b;
            return {};
        }
    }
}

}  // namespace

Result<Opts> decode_opts(const json& value) {
    Opts o;
    if (value.is_array()) {
        const auto n = value.size();
        for (std::size_t i = 0; i < n && i < 5; ++i)
            if (auto r = read_field(o, static_cast<int>(i), value[i]); !r) return std::unexpected(r.error());
        if (n < 4) return fail("invalid length " + std::to_string(n) + ", expected struct Opts with 5 elements");
        if (n > 5) return fail("invalid length " + std::to_string(n) + ", expected fewer elements in array");
        return o;
    }
    if (!value.is_object()) return invalid_type(value, "struct Opts");
    bool seen[5] = {};
    for (auto it = value.begin(); it != value.end(); ++it) {
        for (int i = 0; i < 5; ++i) {
            if (it.key() != kFields[i]) continue;
            if (auto r = read_field(o, i, it.value()); !r) return std::unexpected(r.error());
            seen[i] = true;
        }
    }
    for (int i = 0; i < 4; ++i)
        if (!seen[i]) return fail(std::string("missing field `") + kFields[i] + "`");
    return o;
}

Result<PlayArgs> decode_play_args(const json& args) {
    auto host = command::args::opt_text(args, "play", "host");
    if (!host) return std::unexpected(host.error());
    auto port = command::args::opt_u16(args, "play", "port");
    if (!port) return std::unexpected(port.error());
    auto ranked = command::args::opt_bool(args, "play", "ranked");
    if (!ranked) return std::unexpected(ranked.error());
    auto join = command::args::opt_text(args, "play", "join");
    if (!join) return std::unexpected(join.error());
    PlayArgs p;
    if (auto raw = command::args::opt_any(args, "opts")) {
        auto opts = decode_opts(*raw);
        if (!opts) return std::unexpected(command::args::invalid("play", "opts", opts.error().message));
        p.opts = std::move(*opts);
    }
    p.host = std::move(*host);
    p.port = *port;
    p.ranked = ranked->value_or(false);
    p.join = std::move(*join);
    return p;
}

}  // namespace game
