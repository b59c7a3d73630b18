/*
 * Parses semantic version text into Version, writes it back, and orders two versions.
 * parse_version cuts off the build part at the first '+' and then the pre-release part at the
 * first '-' of what is left. The three core numbers go through number and the dotted parts through
 * identifiers. The first failure is returned, with the whole text in its message. compare gives
 * major, minor and patch order first, then hands the pre-release and build lists to compare_ids.
 */
#include "platform/self_updater/version.hpp"

#include <algorithm>
#include <charconv>

namespace self_updater {
namespace {

// Empty text is not digits, so an empty number or identifier is reported as an error rather than
// read as zero.
bool is_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_ident_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// The checks run in order: digits only, then no leading zero (a lone "0" passes), then range. For
// example, "18446744073709551616" passes the first two checks and fails in from_chars.
Result<std::uint64_t> number(std::string_view text, std::string_view part, std::string_view whole) {
    if (!is_digits(text))
        return fail("invalid version \"" + std::string(whole) + "\": " + std::string(part) + " is not a number");
    if (text.size() > 1 && text[0] == '0')
        return fail("invalid version \"" + std::string(whole) + "\": " + std::string(part) + " has a leading zero");
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size())
        return fail("invalid version \"" + std::string(whole) + "\": " + std::string(part) + " is too large");
    return n;
}

// Splits at every '.', so "rc..1", "rc." and ".rc" each yield an empty identifier and fail. Only
// pre-release numbers are held to no leading zeros: "1.0.0+001" parses but "1.0.0-01" does not.
Result<std::vector<std::string>> identifiers(std::string_view text, bool pre, std::string_view whole) {
    std::vector<std::string> out;
    const std::string what = pre ? "pre-release" : "build metadata";
    std::size_t start = 0;
    while (true) {
        auto dot = text.find('.', start);
        auto id = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (id.empty()) return fail("invalid version \"" + std::string(whole) + "\": empty " + what + " identifier");
        if (!std::all_of(id.begin(), id.end(), is_ident_char))
            return fail("invalid version \"" + std::string(whole) + "\": unexpected character in " + what);
        if (pre && is_digits(id) && id.size() > 1 && id[0] == '0')
            return fail("invalid version \"" + std::string(whole) + "\": " + what + " number has a leading zero");
        out.emplace_back(id);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return out;
}

// Identifier lists as semantic versioning orders pre-release parts: numbers numerically and
// below words, words by ASCII, a shorter list below a longer one that starts with it.
std::strong_ordering compare_ids(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // Compares position by position up to the shorter list. For example, with ["alpha","2"]
    // against ["alpha","10"] the numbers decide, and "10" is longer and so larger.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const bool an = is_digits(a[i]), bn = is_digits(b[i]);
        if (an && bn) {
            // Without leading zeros a longer number is larger.
            auto na = a[i].find_first_not_of('0'), nb = b[i].find_first_not_of('0');
            std::string_view da = na == std::string::npos ? "" : std::string_view(a[i]).substr(na);
            std::string_view db = nb == std::string::npos ? "" : std::string_view(b[i]).substr(nb);
            if (auto c = da.size() <=> db.size(); c != 0) return c;
            if (auto c = da <=> db; c != 0) return c;
            if (auto c = a[i] <=> b[i]; c != 0) return c;  // build parts may keep zeros
        } else if (an != bn) {
            return an ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto c = a[i] <=> b[i]; c != 0) {
            return c;
        }
    }
    // When all shared positions are equal, the longer list is larger: ["rc"] orders below
    // ["rc","1"].
    return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& ids) {
    std::string out;
    for (auto& id : ids) {
        if (!out.empty()) out += '.';
        out += id;
    }
    return out;
}

}  // namespace

Result<Version> parse_version(std::string_view text) {
    if (text.empty()) return fail("invalid version \"\": empty text");
    std::string_view core = text, pre, build;
    bool has_pre = false, has_build = false;
    // The '+' is searched first, so in "1.0.0-rc+b-1" the build is "b-1" and the pre-release is
    // "rc".
    if (auto plus = core.find('+'); plus != std::string_view::npos) {
        build = core.substr(plus + 1);
        core = core.substr(0, plus);
        has_build = true;
    }
    if (auto dash = core.find('-'); dash != std::string_view::npos) {
        pre = core.substr(dash + 1);
        core = core.substr(0, dash);
        has_pre = true;
    }
    Version v;
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    const char* names[] = {"major version", "minor version", "patch version"};
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        auto dot = core.find('.', start);
        if (i < 2 && dot == std::string_view::npos)
            return fail("invalid version \"" + std::string(text) + "\": expected major.minor.patch");
        if (i == 2 && dot != std::string_view::npos)
            return fail("invalid version \"" + std::string(text) + "\": more than three numbers");
        // An empty piece, as in "1..3", reaches number and fails as not a number.
        auto piece = core.substr(start, i < 2 ? dot - start : std::string_view::npos);
        auto n = TRY(number(piece, names[i], text));
        *parts[i] = n;
        start = dot + 1;
    }
    // A part that is present but empty, as in "1.0.0-", still goes to identifiers and fails,
    // unlike an absent part.
    if (has_pre) {
        auto ids = TRY(identifiers(pre, true, text));
        v.pre = std::move(ids);
    }
    if (has_build) {
        auto ids = TRY(identifiers(build, false, text));
        v.build = std::move(ids);
    }
    return v;
}

// The output is in the strict form, so it parses back to an equal version.
std::string to_string(const Version& v) {
    std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
    if (!v.pre.empty()) out += "-" + join(v.pre);
    if (!v.build.empty()) out += "+" + join(v.build);
    return out;
}

// Builds are compared too, after the pre-release, so 1.0.0+a and 1.0.0+b are not equal here.
std::strong_ordering compare(const Version& a, const Version& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A release orders above its pre-releases.
    if (a.pre.empty() != b.pre.empty())
        return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    // From here both versions are releases or both are pre-releases; two empty lists compare
    // equal.
    if (auto c = compare_ids(a.pre, b.pre); c != 0) return c;
    return compare_ids(a.build, b.build);
}

}  // namespace self_updater
