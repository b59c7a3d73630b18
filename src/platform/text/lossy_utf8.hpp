#pragma once
// src/platform/text: UTF-8 helpers every layer above may use (what a standard library would
// give). This one: text from bytes that may not be UTF-8 (file names, paths).
#include <string>
#include <string_view>

// Invalid sequences become U+FFFD, one per maximal invalid prefix.
std::string lossy_utf8(std::string_view bytes);
