/*
 * Checks outside strings before they become relative paths, quoting rejected ones with control
 * bytes escaped, and names the ".part" file a download is written to before its rename.
 */
#include <string>

#include "install/downloads/paths.hpp"

namespace install {

namespace {

bool is_control(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

// The value as it may appear in an error text: control bytes escaped.
std::string shown(std::string_view value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "\"";
    // Control bytes, quotes and backslashes become \x and two lower-case hex digits, so a newline
    // shows as \x0a and the quoted text stays on one line.
    for (unsigned char c : value) {
        if (is_control(c) || c == '"' || c == '\\') {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 0xf];
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

}  // namespace

bool is_safe_relative(std::string_view value) {
    if (value.empty() || value.front() == '/') return false;
    for (unsigned char c : value)
        if (is_control(c)) return false;
    bool named = false;  // at least one real component, so the value is not "." or "./"
    std::size_t start = 0;
    // "<=" also visits the empty part after a trailing slash: "a/./" splits into "a", "." and "",
    // while "./" names nothing and is refused.
    while (start <= value.size()) {
        std::size_t end = value.find('/', start);
        if (end == std::string_view::npos) end = value.size();
        std::string_view part = value.substr(start, end - start);
        if (part == "..") return false;
        if (!part.empty() && part != ".") named = true;
        start = end + 1;
    }
    return named;
}

Result<std::filesystem::path> safe_relative(std::string_view value) {
    if (!is_safe_relative(value)) return fail("unsafe path: " + shown(value));
    return std::filesystem::path(value);
}

std::filesystem::path part_path(const std::filesystem::path& target) {
    std::string name = target.filename().string();
    std::size_t dot = name.rfind('.');
    // A leading dot marks a hidden name, not an extension: ".cache" becomes ".cache.part", while
    // "a.tar.gz" becomes "a.tar.part".
    if (dot != std::string::npos && dot != 0) name.resize(dot);
    return target.parent_path() / (name + ".part");
}

}  // namespace install
