// The site's pure rules: the routes `api` lets through, and join codes.
#include <gtest/gtest.h>

#include "shell/site/site.hpp"

// GET alone reaches /api/p2p/, only for "list" or exactly eight letters and digits; any method
// reaches /api/launcher/. Methods and paths are case-sensitive. ".." anywhere, raw or decoded
// control characters, blanks, "#" and backslashes are refused, and so are encoded slashes, dots
// and backslashes in the path part. Decoding repeats, so "%%32%65%%32%65" decodes once to "%2e%2e"
// and again to "..". The query may carry encoded slashes, dots and "#", but not encoded control
// characters or blanks.
TEST(ApiRoutes, Table) {
    struct Case {
        const char* method;
        std::string path;
        // True when api_allowed must let the method and path through.
        bool allowed;
    } cases[] = {
        {"GET", "/api/p2p/list", true},
        {"GET", "/api/p2p/Ab3dE6g9", true},
        {"POST", "/api/p2p/list", false},
        {"POST", "/api/p2p/Ab3dE6g9", false},
        {"get", "/api/p2p/list", false},
        {"GET", "/api/p2p/Ab3dE6g", false},
        {"GET", "/api/p2p/Ab3dE6g9x", false},
        {"GET", "/api/p2p/Ab3d-6g9", false},
        {"GET", "/api/p2p/Ab3d_6g9", false},
        {"GET", "/api/p2p/", false},
        {"GET", "/api/p2p/list?x=1", false},
        {"GET", "/api/p2p/Ab3dE6g9/", false},
        {"GET", "/api/launcher/", true},
        {"DELETE", "/api/launcher/lobby/7", true},
        {"PATCH", "/api/launcher/me", true},
        {"GET", "/api/launcher/leaderboard?limit=100", true},
        {"GET", "/api/launcher/../x", false},
        {"GET", "/api/launcher/a..b", false},
        {"GET", "/api/launcherx", false},
        {"GET", "/api/other", false},
        {"GET", "/api/", false},
        {"GET", "", false},
        {"GET", "/API/launcher/me", false},
        // encoded dots, slashes and backslashes, and characters a URL cannot carry
        {"GET", "/api/launcher/%2e%2e/x", false},
        {"GET", "/api/launcher/.%2E/x", false},
        {"GET", "/api/launcher/a%2fb", false},
        {"GET", "/api/launcher/a%2Fb", false},
        {"GET", "/api/launcher/a%5cb", false},
        {"GET", "/api/launcher/a\\b", false},
        {"GET", "/api/launcher/a b", false},
        {"GET", "/api/launcher/me#frag", false},
        {"GET", std::string("/api/launcher/a\0b", 17), false},
        {"GET", "/api/launcher/a\tb", false},
        {"GET", "/api/launcher/a\x7f", false},
        {"GET", "/api/launcher/search?q=%20x%25", true},
        {"GET", "/api/launcher/x%", true},
        // encoded twice or more, for a server or proxy that decodes more than once
        {"GET", "/api/launcher/%252e%252e/x", false},
        {"GET", "/api/launcher/a%252Fb", false},
        {"GET", "/api/launcher/a%255cb", false},
        {"GET", "/api/launcher/%25252e%25252e/x", false},
        {"GET", "/api/launcher/%%32%65%%32%65/x", false},
        {"GET", "/api/launcher/search?q=%2541", true},
        // encoded control characters, blanks and "#", checked after each decoding
        {"GET", "/api/launcher/a%00b", false},
        {"GET", "/api/launcher/a%0d%0aX-Injected:%20y", false},
        {"GET", "/api/launcher/a%09b", false},
        {"GET", "/api/launcher/a%7F", false},
        {"GET", "/api/launcher/a%20b", false},
        {"GET", "/api/launcher/a%23b", false},
        {"GET", "/api/launcher/a%2500b", false},
        {"GET", "/api/launcher/a%252523b", false},
        {"GET", "/api/launcher/search?q=%00", false},
        {"GET", "/api/launcher/search?q=a%0D%0Ab", false},
        {"GET", "/api/launcher/search?q=%2509", false},
        // the query is a value: encoded slashes, dots, backslashes, blanks and "#" are its own
        {"GET", "/api/launcher/search?q=%2F", true},
        {"GET", "/api/launcher/search?q=%2e%2E&r=a%5Cb", true},
        {"GET", "/api/launcher/search?q=%23one%20two", true},
        {"GET", "/api/launcher/a%2fb?q=1", false},
        {"GET", "/api/launcher/a?q=..", false},  // ".." anywhere, as it stands
    };
    // The method and path are printed so a failing row can be found.
    for (auto& c : cases) EXPECT_EQ(api_allowed(c.method, c.path), c.allowed) << c.method << " " << c.path;
}

// Join codes are exactly eight ASCII letters or digits, counted in bytes: "abcdéFG" and the string
// with a trailing NUL are both eight bytes long and are still refused for their content.
TEST(JoinCodes, Table) {
    for (const char* ok : {"abcdEFGH", "01234567", "a1B2c3D4"}) EXPECT_TRUE(join_code_ok(ok)) << ok;
    for (const std::string& bad : std::vector<std::string>{"abcdEFG", "abcdEFGHI", "", "abcd EFG", "abcd-EFG",
                                                           "abcdéFG", "abcdEFG\xff", std::string("abcdEFG\0", 8)})
        EXPECT_FALSE(join_code_ok(bad)) << bad;
}
