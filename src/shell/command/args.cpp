// Argument readers shared by the commands of every subsystem.
#include "shell/command/args.hpp"

namespace command::args {

namespace {

// Null counts as absent, and args that are not an object have no keys. Both cases give a
// missing-key error or an empty optional.
const nlohmann::json* find(const nlohmann::json& args, std::string_view key) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    if (it == args.end() || it->is_null()) return nullptr;
    return &*it;
}

std::string shown(const nlohmann::json& v) {
    // Invalid UTF-8 in strings is replaced instead of throwing, and long values are cut to 40
    // characters: 37 characters plus "...".
    std::string s = v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (s.size() > 40) s = s.substr(0, 37) + "...";
    return s;
}

Error missing(std::string_view cmd, std::string_view key) {
    return Error{"invalid args for command " + std::string(cmd) + ": missing required key " +
                 std::string(key)};
}

}  // namespace

Error invalid(std::string_view cmd, std::string_view key, std::string_view why) {
    return Error{"invalid args `" + std::string(key) + "` for command " + std::string(cmd) + ": " +
                 std::string(why)};
}

// A missing key and a key of the wrong type give different messages. Every reader here treats null
// as absent.
Result<std::string> text(const nlohmann::json& args, std::string_view cmd, std::string_view key) {
    auto* v = find(args, key);
    if (!v) return std::unexpected(missing(cmd, key));
    if (!v->is_string()) return std::unexpected(invalid(cmd, key, "expected a string, got " + shown(*v)));
    return v->get<std::string>();
}

Result<std::optional<std::string>> opt_text(const nlohmann::json& args, std::string_view cmd,
                                            std::string_view key) {
    auto* v = find(args, key);
    if (!v) return std::optional<std::string>();
    if (!v->is_string()) return std::unexpected(invalid(cmd, key, "expected a string, got " + shown(*v)));
    return std::optional<std::string>(v->get<std::string>());
}

// Only JSON true or false are accepted; 0, 1 and "true" are refused.
Result<std::optional<bool>> opt_bool(const nlohmann::json& args, std::string_view cmd,
                                     std::string_view key) {
    auto* v = find(args, key);
    if (!v) return std::optional<bool>();
    if (!v->is_boolean()) return std::unexpected(invalid(cmd, key, "expected a boolean, got " + shown(*v)));
    return std::optional<bool>(v->get<bool>());
}

Result<std::optional<std::uint16_t>> opt_u16(const nlohmann::json& args, std::string_view cmd,
                                             std::string_view key) {
    auto* v = find(args, key);
    if (!v) return std::optional<std::uint16_t>();
    // Checked on the number as parsed: 80.0 and -1 are not port numbers.
    bool ok = v->is_number_unsigned() ? v->get<std::uint64_t>() <= 65535
              : v->is_number_integer() ? v->get<std::int64_t>() >= 0 && v->get<std::int64_t>() <= 65535
                                       : false;
    if (!ok) return std::unexpected(invalid(cmd, key, "expected an integer from 0 to 65535, got " + shown(*v)));
    // Reading the value as int64 is exact here, because it was checked to lie in 0..65535
    // whichever integer kind it was parsed as.
    return std::optional<std::uint16_t>(static_cast<std::uint16_t>(v->get<std::int64_t>()));
}

// There is no type check: any present, non-null value is returned as a copy for the caller to
// decode.
std::optional<nlohmann::json> opt_any(const nlohmann::json& args, std::string_view key) {
    auto* v = find(args, key);
    if (!v) return std::nullopt;
    return *v;
}

}  // namespace command::args
