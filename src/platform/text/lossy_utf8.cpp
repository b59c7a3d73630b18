/*
 * Copies ASCII and well-formed UTF-8 sequences unchanged and emits one U+FFFD for each ill-formed
 * stretch, judging each stretch byte by byte from its lead byte.
 */
#include "platform/text/lossy_utf8.hpp"

std::string lossy_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = at(i);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // A lead byte outside every row (0x80–0xC1 or 0xF5–0xFF) leaves len at 0, so that byte
        // alone becomes one U+FFFD.
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        // One branch per row of Unicode's table of well-formed sequences, alike or not.
        // NOLINTBEGIN(bugprone-branch-clone)
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c == 0xE0) len = 3, lo = 0xA0;
        else if (c >= 0xE1 && c <= 0xEC) len = 3;
        else if (c == 0xED) len = 3, hi = 0x9F;
        else if (c >= 0xEE && c <= 0xEF) len = 3;
        else if (c == 0xF0) len = 4, lo = 0x90;
        else if (c >= 0xF1 && c <= 0xF3) len = 4;
        else if (c == 0xF4) len = 4, hi = 0x8F;
        // NOLINTEND(bugprone-branch-clone)
        std::size_t n = 1;  // bytes of the longest valid prefix
        if (len > 0) {
            // Only the second byte has a narrowed range. A sequence cut off by the end of the
            // input stops here with n below len.
            while (n < len && i + n < s.size()) {
                const unsigned char b = at(i + n);
                const bool ok = n == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
                if (!ok) break;
                ++n;
            }
        }
        if (len > 0 && n == len) {
            out.append(s.substr(i, len));
        } else {
            out += "\xEF\xBF\xBD";
        }
        // Advancing by n rather than len matters: for E0 A0 41, the two prefix bytes give one
        // U+FFFD and the 'A' is then read afresh.
        i += n;
    }
    return out;
}
