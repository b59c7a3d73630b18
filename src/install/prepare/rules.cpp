/*
 * Selects the entries of a version document that apply on linux/x86_64. A rule list is walked in
 * order, starting from disallowed, and the last rule that applies decides between allow and
 * disallow. A rule applies when both its os object and its feature map pass. libs applies rules
 * with no active features and also drops native libraries classified for arm64 or x86.
 */
#include "install/prepare/rules.hpp"

#include <algorithm>
#include <string_view>

#include "install/prepare/json.hpp"

namespace install {

namespace {

constexpr std::string_view os_name = "linux";
constexpr std::string_view os_arch = "x86_64";

// A member that is absent or not a text passes; a text must match exactly.
bool text_matches(const nlohmann::json& object, const char* key, std::string_view want) {
    auto it = object.find(key);
    return it == object.end() || !it->is_string() || it->get_ref<const std::string&>() == want;
}

bool os_passes(const nlohmann::json& rule) {
    auto os = rule.find("os");
    if (os == rule.end() || !os->is_object()) return true;
    return text_matches(*os, "name", os_name) && text_matches(*os, "arch", os_arch);
}

// Every listed feature must agree with `active`: true needs the name to be active, anything else
// needs it absent. With no active features, a rule asking for any feature never applies.
bool features_pass(const nlohmann::json& rule, const std::vector<std::string>& active) {
    auto features = rule.find("features");
    if (features == rule.end() || !features->is_object()) return true;
    for (const auto& [name, value] : features->items()) {
        bool wanted = value.is_boolean() && value.get<bool>();
        bool on = std::find(active.begin(), active.end(), name) != active.end();
        if (wanted != on) return false;
    }
    return true;
}

// Reads the fourth colon-separated part of the name: "g:a:1.0:natives-linux-arm64" gives
// "natives-linux-arm64" and is dropped, while "g:a:1.0:natives-linux" is kept.
bool native_for_other_arch(const nlohmann::json& library) {
    std::string name = s(library, "name");
    std::string_view rest = name;
    for (int i = 0; i < 3; ++i) {
        std::size_t colon = rest.find(':');
        if (colon == std::string_view::npos) return false;  // fewer than four parts
        rest.remove_prefix(colon + 1);
    }
    std::string_view classifier = rest.substr(0, rest.find(':'));
    return classifier.starts_with("natives-") && (classifier.ends_with("-arm64") || classifier.ends_with("-x86"));
}

}  // namespace

bool rules_allow(const nlohmann::json* rules, const std::vector<std::string>& active_features) {
    // A missing rule list allows the entry; an empty list, or one with no applying rule, disallows
    // it.
    if (!rules || !rules->is_array()) return true;
    bool allowed = false;
    for (const auto& rule : *rules) {
        // A rule that is not an object always applies, and its action reads as "", so it
        // disallows.
        bool applies = !rule.is_object() || (os_passes(rule) && features_pass(rule, active_features));
        if (applies) allowed = s(rule, "action") == "allow";
    }
    return allowed;
}

std::vector<const nlohmann::json*> libs(const nlohmann::json& version_doc) {
    std::vector<const nlohmann::json*> out;
    if (!version_doc.is_object()) return out;
    auto list = version_doc.find("libraries");
    if (list == version_doc.end() || !list->is_array()) return out;
    for (const auto& library : *list) {
        const nlohmann::json* rules = nullptr;
        if (library.is_object()) {
            auto it = library.find("rules");
            if (it != library.end()) rules = &*it;
        }
        if (rules_allow(rules, {}) && !native_for_other_arch(library)) out.push_back(&library);
    }
    return out;
}

}  // namespace install
