#pragma once
// Which entries of a version document apply to Linux on x86-64.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace install {

// `rules` is the "rules" member as found (nullptr when absent).
bool rules_allow(const nlohmann::json* rules, const std::vector<std::string>& active_features);
// The library entries this machine needs, in document order (pointers into the document).
std::vector<const nlohmann::json*> libs(const nlohmann::json& version_doc);

}  // namespace install
