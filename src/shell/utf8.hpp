#pragma once
// UTF-8 checks for text that comes from files, folders and replies.
#include <string>
#include <string_view>

bool utf8_valid(std::string_view s);
// Invalid sequences become U+FFFD (one per maximal invalid subpart).
std::string utf8_lossy(std::string_view s);
// Unicode white space (line breaks included) removed at both ends of valid UTF-8 text.
std::string_view trim_unicode_space(std::string_view s);
