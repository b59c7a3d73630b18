/*
 * Decodes UTF-8 one sequence at a time, either to check whole text or to trim white space at its
 * ends. decode accepts only well-formed sequences, with narrowed second-byte ranges after E0, ED,
 * F0 and F4. Both callers stop at the first sequence decode refuses.
 */
#include "platform/text/utf8.hpp"

#include <cstdint>

namespace {

// Length of the valid sequence at s[i] (0 when invalid) and its code point.
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, cp = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, cp = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k) {
        // A sequence cut short by the end of the text is invalid.
        if (i + k >= s.size()) return 0;
        unsigned char t = b(i + k);
        if (t < (k == 1 ? lo : 0x80) || t > (k == 1 ? hi : 0xBF)) return 0;
        cp = (cp << 6) | (t & 0x3F);
    }
    return n;
}

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool utf8_valid(std::string_view s) {
    char32_t cp;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = decode(s, i, cp);
        if (!n) return false;
        i += n;
    }
    return true;
}

std::string_view trim_unicode_space(std::string_view s) {
    char32_t cp;
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t n = decode(s, start, cp);
        // An invalid sequence at the front ends the trimming there instead of being skipped.
        if (!n || !is_space(cp)) break;
        start += n;
    }
    std::size_t end = s.size();
    while (end > start) {
        // Step back to the start of the last sequence.
        std::size_t k = end - 1;
        while (k > start && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
        std::size_t n = decode(s, k, cp);
        // If the last bytes do not decode to exactly the stretch from k to end, as with a stray
        // continuation byte, trimming stops and the tail is kept.
        if (n != end - k || !is_space(cp)) break;
        end = k;
    }
    return s.substr(start, end - start);
}
