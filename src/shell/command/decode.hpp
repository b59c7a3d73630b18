#pragma once
// The shared pieces of the argument decoders that tools/bridge_gen.py writes from bridge.json
// (bridge_args.cpp): how one value of each type is read and what a refusal says. A required
// argument must be present and of its type; an optional one may be missing or null (both:
// absent); other keys are ignored.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/core/error.hpp"

namespace command::decoding {

// --- A command's own arguments: the refusal names the command and the argument.

// The argument `key` of the page's object, present and not null.
const nlohmann::json* given(const nlohmann::json& args, std::string_view key);
Error missing(std::string_view cmd, std::string_view key);
Error invalid(std::string_view cmd, std::string_view key, std::string_view why);

Result<void> argument(std::string_view cmd, std::string_view key, const nlohmann::json& v, std::string& out);
Result<void> argument(std::string_view cmd, std::string_view key, const nlohmann::json& v, bool& out);
Result<void> argument(std::string_view cmd, std::string_view key, const nlohmann::json& v, std::uint16_t& out);
Result<void> argument(std::string_view cmd, std::string_view key, const nlohmann::json& v, nlohmann::json& out);

// A record type of the bridge, through its own `decode`.
template <class T>
Result<void> argument(std::string_view cmd, std::string_view key, const nlohmann::json& v, T& out);

template <class T>
Result<void> argument(std::string_view cmd, std::string_view key, const nlohmann::json& v, std::optional<T>& out) {
    T got{};
    TRY(argument(cmd, key, v, got));
    out = std::move(got);
    return {};
}

template <class T>
Result<void> argument(std::string_view cmd, std::string_view key, const nlohmann::json& v, T& out) {
    if (auto r = decode(v, out); !r) return std::unexpected(invalid(cmd, key, r.error().message));
    return {};
}

// --- Values inside a record: the refusal names the value and the expected type.

// The value of field `index` (array form) or `name` (object form), or none when it is left out.
const nlohmann::json* field_at(const nlohmann::json& v, std::size_t index, std::string_view name);
std::unexpected<Error> missing_field(std::string_view name);
// A record's array form has from `least` to `total` elements; any other value is an object.
Result<void> record_shape(const nlohmann::json& v, std::string_view name, std::size_t total, std::size_t least);

Result<void> value(const nlohmann::json& v, std::string& out);
Result<void> value(const nlohmann::json& v, bool& out);
Result<void> value(const nlohmann::json& v, std::uint16_t& out);
Result<void> value(const nlohmann::json& v, std::uint32_t& out);
Result<void> value(const nlohmann::json& v, std::int32_t& out);
Result<void> value(const nlohmann::json& v, nlohmann::json& out);
std::unexpected<Error> wrong_type(const nlohmann::json& v, const std::string& expected);
std::unexpected<Error> wrong_length(std::size_t length, const std::string& expected);

template <class T>
Result<void> value(const nlohmann::json& v, std::optional<T>& out);
template <class A, class B>
Result<void> value(const nlohmann::json& v, std::pair<A, B>& out);
template <class T>
Result<void> value(const nlohmann::json& v, std::vector<T>& out);

// A record type of the bridge, through its own `decode`.
template <class T>
Result<void> value(const nlohmann::json& v, T& out) {
    return decode(v, out);
}

template <class T>
Result<void> value(const nlohmann::json& v, std::optional<T>& out) {
    T got{};
    TRY(value(v, got));
    out = std::move(got);
    return {};
}

template <class A, class B>
Result<void> value(const nlohmann::json& v, std::pair<A, B>& out) {
    const std::string expected = "a tuple of size 2";
    if (!v.is_array()) return wrong_type(v, expected);
    if (v.size() != 2) return wrong_length(v.size(), expected);
    TRY(value(v[0], out.first));
    return value(v[1], out.second);
}

template <class T>
Result<void> value(const nlohmann::json& v, std::vector<T>& out) {
    if (!v.is_array()) return wrong_type(v, "a sequence");
    out.clear();
    for (const auto& e : v) TRY(value(e, out.emplace_back()));
    return {};
}

}  // namespace command::decoding
