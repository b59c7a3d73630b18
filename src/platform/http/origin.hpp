#pragma once
// A URL's origin, as the client compares them: scheme, lower-case host and port (the
// scheme's default when the URL names none).
#include <optional>
#include <string>

namespace http {

struct Origin {
    std::string scheme, host, port;
    bool operator==(const Origin&) const = default;
};

std::optional<Origin> origin_of(const std::string& url);
// "https://host:443", or empty for a URL that does not parse.
std::string origin_key(const std::string& url);

}  // namespace http
