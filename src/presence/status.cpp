// Decoding of the page's `Status` argument, and the activity built from it.
#include <limits>

#include "presence/presence.hpp"

namespace discord {

namespace {

using nlohmann::json;

std::string shown(const json& v) {
    if (v.is_null()) return "null";
    if (v.is_boolean()) return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    if (v.is_number_float()) return "floating point `" + v.dump() + "`";
    if (v.is_number()) return "integer `" + v.dump() + "`";
    if (v.is_string()) {
        std::string s = v.dump(-1, ' ', false, json::error_handler_t::replace);
        if (s.size() > 40) s = s.substr(0, 37) + "...\"";
        return "string " + s;
    }
    if (v.is_array()) return "sequence";
    return "map";
}

std::unexpected<Error> wrong_type(const json& v, const char* expected) {
    return fail("invalid type: " + shown(v) + ", expected " + expected);
}

Result<std::string> text(const json& v) {
    if (!v.is_string()) return wrong_type(v, "a string");
    return v.get<std::string>();
}

Result<std::optional<std::string>> opt_text(const json* v) {
    if (!v || v->is_null()) return std::optional<std::string>();
    auto t = text(*v);
    if (!t) return std::unexpected(t.error());
    return std::optional<std::string>(std::move(*t));
}

// A signed 32-bit integer as written: no fraction, nothing outside the range.
Result<std::int32_t> i32(const json& v) {
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(hi))
            return fail("invalid value: " + shown(v) + ", expected i32");
        return static_cast<std::int32_t>(v.get<std::uint64_t>());
    }
    if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        if (n < lo || n > hi) return fail("invalid value: " + shown(v) + ", expected i32");
        return static_cast<std::int32_t>(n);
    }
    return wrong_type(v, "i32");
}

// A JSON array of exactly two elements.
Result<void> pair_shape(const json& v) {
    if (!v.is_array()) return wrong_type(v, "a tuple of size 2");
    if (v.size() != 2)
        return fail("invalid length " + std::to_string(v.size()) + ", expected a tuple of size 2");
    return {};
}

Result<std::optional<std::pair<std::int32_t, std::int32_t>>> opt_party(const json* v) {
    using Party = std::optional<std::pair<std::int32_t, std::int32_t>>;
    if (!v || v->is_null()) return Party();
    if (auto r = pair_shape(*v); !r) return std::unexpected(r.error());
    auto a = i32((*v)[0]);
    if (!a) return std::unexpected(a.error());
    auto b = i32((*v)[1]);
    if (!b) return std::unexpected(b.error());
    return Party(std::pair(*a, *b));
}

Result<std::vector<std::pair<std::string, std::string>>> buttons(const json& v) {
    if (!v.is_array()) return wrong_type(v, "a sequence");
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& b : v) {
        if (auto r = pair_shape(b); !r) return std::unexpected(r.error());
        auto label = text(b[0]);
        if (!label) return std::unexpected(label.error());
        auto url = text(b[1]);
        if (!url) return std::unexpected(url.error());
        out.emplace_back(std::move(*label), std::move(*url));
    }
    return out;
}

Result<Status> build(const json& details, const json* state, const json* party,
                     const json& button_list) {
    Status s;
    auto d = text(details);
    if (!d) return std::unexpected(d.error());
    s.details = std::move(*d);
    auto st = opt_text(state);
    if (!st) return std::unexpected(st.error());
    s.state = std::move(*st);
    auto p = opt_party(party);
    if (!p) return std::unexpected(p.error());
    s.party = *p;
    auto b = buttons(button_list);
    if (!b) return std::unexpected(b.error());
    s.buttons = std::move(*b);
    return s;
}

}  // namespace

Result<Status> decode_status(const json& value) {
    if (value.is_array()) {
        if (value.size() != 4)
            return fail("invalid length " + std::to_string(value.size()) +
                        ", expected struct Status with 4 elements");
        return build(value[0], &value[1], &value[2], value[3]);
    }
    if (!value.is_object()) return wrong_type(value, "struct Status");
    auto member = [&](const char* key) -> const json* {
        auto it = value.find(key);
        return it == value.end() ? nullptr : &*it;
    };
    const json* details = member("details");
    if (!details) return fail("missing field `details`");
    const json* list = member("buttons");
    if (!list) return fail("missing field `buttons`");
    return build(*details, member("state"), member("party"), *list);
}

json activity(const Status& status, std::int64_t start) {
    json a = {
        {"details", status.details},
        {"timestamps", {{"start", start}}},
        {"assets", {{"large_image", "logo"}}},
    };
    if (status.state) a["state"] = *status.state;
    if (status.party) a["party"] = {{"id", "kam"}, {"size", {status.party->first, status.party->second}}};
    // No buttons: the field is left out rather than sent empty.
    if (!status.buttons.empty()) {
        json list = json::array();
        for (const auto& [label, url] : status.buttons) list.push_back({{"label", label}, {"url", url}});
        a["buttons"] = std::move(list);
    }
    return a;
}

}  // namespace discord
