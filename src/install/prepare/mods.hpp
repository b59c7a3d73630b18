#pragma once
// The mod pack's rules, shared with ranked mode.
#include <string>
#include <string_view>

#include "shell/core/error.hpp"
#include "shell/core/settings.hpp"

namespace install {

// At least 4 bytes, ends with ".jar", no leading ".", none of '/', ':' and '\'.
bool mod_file_name_ok(std::string_view name);
// site_origin followed by `url`, which must begin with "/".
Result<std::string> mod_url(const Settings& settings, std::string_view url);

}  // namespace install
