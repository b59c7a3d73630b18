// Pure rules of the preparation steps.
#include <gtest/gtest.h>

#include "install/prepare/forge.hpp"
#include "install/prepare/mods.hpp"

namespace {

TEST(InstallerOutput, LastLinesTakesTheTailAsPrinted) {
    std::string forty;
    // Every third line (i % 3 == 0) ends with CR LF and the rest with LF, so the input mixes both
    // endings.
    for (int i = 1; i <= 40; ++i) forty += "line " + std::to_string(i) + (i % 3 ? "\n" : "\r\n");
    std::string expected;
    for (int i = 26; i <= 40; ++i) expected += (i > 26 ? "\n" : "") + std::string("line ") + std::to_string(i);
    struct Case {
        std::string output, tail;
    };
    // "\n" is one empty line and gives an empty tail, while "\n\n" is two empty lines that stay
    // joined by one newline.
    const Case cases[] = {
        {forty, expected},
        {"", ""},
        {"one", "one"},
        {"one\n", "one"},
        {"a\n\nb\n", "a\n\nb"},
        {"a\r\nb\rc\n", "a\nb\rc"},  // a lone carriage return is part of its line
        {"\n", ""},
        {"\n\n", "\n"},
        {"ok\n\xFF\n", "ok\n\xEF\xBF\xBD"},  // bytes that are not UTF-8 are replaced
    };
    for (const auto& c : cases) EXPECT_EQ(install::last_lines(c.output, 15), c.tail) << c.output;
}

TEST(ModRules, FileNamesStayPlainJarsInTheModsFolder) {
    struct Case {
        const char* name;
        bool ok;
    };
    // An accepted name ends in lowercase ".jar" with something before it, does not start with a
    // dot, has no trailing space and holds no slash, backslash or colon; UTF-8 letters are
    // allowed.
    const Case cases[] = {
        {"a.jar", true},
        {"kam-core-1.4.2.jar", true},
        {"\xC3\xA9t\xC3\xA9.jar", true},
        {".jar", false},
        {"x.jar ", false},
        {"x.JAR", false},
        {".hidden.jar", false},
        {"a/b.jar", false},
        {"../x.jar", false},
        {"c:x.jar", false},
        {"a\\b.jar", false},
        {"", false},
        {"jar", false},
    };
    for (const auto& c : cases) EXPECT_EQ(install::mod_file_name_ok(c.name), c.ok) << c.name;
}

TEST(ModRules, UrlsArePathsOnTheSite) {
    Settings s;
    s.site_origin = "https://site.example";
    EXPECT_EQ(install::mod_url(s, "/files/x.jar").value(), "https://site.example/files/x.jar");
    // An empty, relative or other-site URL is refused, and the message is "bad mod url " followed
    // by the input as given.
    for (const char* bad : {"", "files/x.jar", "https://elsewhere.example/x.jar"}) {
        auto r = install::mod_url(s, bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().message, std::string("bad mod url ") + bad);
    }
}

}  // namespace
