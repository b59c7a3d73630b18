#pragma once
// UTF-8 checks for text read from files (lossy conversion: lossy_utf8.hpp).
#include <string_view>

bool utf8_valid(std::string_view s);
// Unicode white space (line breaks included) removed at both ends of valid UTF-8 text.
std::string_view trim_unicode_space(std::string_view s);
