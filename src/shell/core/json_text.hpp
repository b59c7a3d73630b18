#pragma once
// The one reader of "the string member, or empty" for every room; `install::s` is this reader
// under the name the installation's code knows it by.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The string member of a JSON object by key: "" when the value is no object, or the member
// is missing or not a string.
inline std::string json_text(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return {};
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return it->get_ref<const std::string&>();
}
