#pragma once
// Percent-decoding of URL parts.
#include <string>
#include <string_view>

namespace http {

// One round of percent-decoding; a broken escape stays as it is. With `plus_is_space`
// (form-encoded queries) "+" reads as a space.
std::string percent_decode(std::string_view text, bool plus_is_space = false);

}  // namespace http
