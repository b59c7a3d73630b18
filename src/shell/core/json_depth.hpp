#pragma once
// JSON from outside (replies, files, the page's command bodies) is refused past this depth:
// writing or copying such a value recurses once per level and would overflow the stack.
#include <cstddef>
#include <cstring>
#include <string_view>

inline constexpr int max_json_depth = 512;

// True when arrays and objects in the text nest deeper than max_json_depth. A scan of the
// text, so it is safe on any input, however deep.
inline bool json_nested_too_deep(std::string_view text) {
    int depth = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char c = *p++;
        if (c == '"') {
            // Most of a document is text: jump from quote to quote. A quote ends the text
            // unless an odd run of backslashes stands before it.
            for (;;) {
                const auto* quote = static_cast<const char*>(std::memchr(p, '"', std::size_t(end - p)));
                if (!quote) return false;  // never closed: the parser refuses it
                std::size_t slashes = 0;
                for (const char* b = quote; b > p && b[-1] == '\\'; --b) ++slashes;
                p = quote + 1;
                if (slashes % 2 == 0) break;
            }
        } else if (c == '[' || c == '{') {
            if (++depth > max_json_depth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}
