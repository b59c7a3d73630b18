#pragma once
// Semantic versions (major.minor.patch, optional pre-release and build parts) and their order.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/error.hpp"

namespace self_updater {

struct Version {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre;    // dot-separated identifiers after "-"
    std::vector<std::string> build;  // dot-separated identifiers after "+"
};

// Strict form: no leading "v", no blanks, numbers without leading zeros.
Result<Version> parse_version(std::string_view text);
std::string to_string(const Version& v);

// Major, minor, patch, then pre-release (a pre-release orders below its release), then build.
std::strong_ordering compare(const Version& a, const Version& b);
inline bool operator==(const Version& a, const Version& b) {
    return compare(a, b) == 0;
}
inline std::strong_ordering operator<=>(const Version& a, const Version& b) {
    return compare(a, b);
}

}  // namespace self_updater
