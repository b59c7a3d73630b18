#pragma once
// JSON from outside (replies, files, the page's command bodies) is refused past this depth:
// writing or copying such a value recurses once per level and would overflow the stack.
#include <cstddef>
#include <string_view>

inline constexpr int max_json_depth = 512;

// True when arrays and objects in the text nest deeper than max_json_depth. A scan of the
// text, so it is safe on any input, however deep.
inline bool json_nested_too_deep(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_json_depth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}
