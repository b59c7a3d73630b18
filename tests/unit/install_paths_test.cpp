/*
 * Tests install::safe_relative, install::is_safe_relative and install::part_path. The two
 * safe-relative checks must agree on which strings are relative paths that stay inside their base.
 * part_path names the temporary file used for a download target.
 */
#include <gtest/gtest.h>

#include "install/downloads/paths.hpp"

namespace {

using namespace std::string_literals;

// Dots only count as whole "." or ".." components: "./a" and "a/./b" pass, "a..b/c", "..a" and
// "a/..." are ordinary names, and an accepted path keeps its exact text.
TEST(SafeRelative, AcceptsPlainRelativePaths) {
    for (const char* value : {"a", "com/example/lib/1.0/lib-1.0.jar", "ab/abcdef0123", "./a", "a/./b", "a..b/c", "..a",
                              "a/...", "name with space.jar"}) {
        auto p = install::safe_relative(value);
        ASSERT_TRUE(p) << value << ": " << p.error().message;
        EXPECT_EQ(p->string(), value);
        EXPECT_TRUE(install::is_safe_relative(value)) << value;
    }
}

TEST(SafeRelative, RefusesEscapesAndControlCharacters) {
    // Refused are the empty string, absolute paths, any ".." component (even "a/../b", which stays
    // inside), a path that is only "." or "./", and any control byte from NUL to ESC and DEL.
    const std::string refused[] = {"",   "/etc/passwd", "/",     "..",   "../x", "a/../../x", "a/..",     "a/../b",
                                   "."s, "./"s,         "a\0b"s, "a\nb", "a\tb", "a\rb",      "\x1b[31m", "a\x7f"};
    for (const auto& value : refused) {
        auto p = install::safe_relative(value);
        EXPECT_FALSE(p) << "accepted: " << value;
        EXPECT_FALSE(install::is_safe_relative(value)) << "accepted: " << value;
        if (!p) {
            EXPECT_TRUE(p.error().message.starts_with("unsafe path: ")) << p.error().message;
            // The message must not echo control bytes, since it may be shown as text.
            for (unsigned char c : p.error().message) EXPECT_GE(c, 0x20) << "control byte shown";
        }
    }
}

TEST(PartPath, LastExtensionReplaced) {
    // Only the last extension is replaced by ".part": a name with no extension or a dot-leading
    // name like ".cache" gets ".part" appended, and dots in folder names are ignored, so
    // "/a.b/0f3d9a1b2c" becomes "/a.b/0f3d9a1b2c.part".
    const std::pair<const char*, const char*> cases[] = {
        {"/g/x.jar", "/g/x.part"},
        {"/g/abc", "/g/abc.part"},
        {"/g/.cache", "/g/.cache.part"},
        {"/g/versions/1.20.1/1.20.1.json", "/g/versions/1.20.1/1.20.1.part"},
        {"/g/versions/1.20.1/1.20.1.jar", "/g/versions/1.20.1/1.20.1.part"},
        {"/g/forge-1.20.1-47.4.0-installer.jar", "/g/forge-1.20.1-47.4.0-installer.part"},
        {"/a.b/0f3d9a1b2c", "/a.b/0f3d9a1b2c.part"},
        {"/g/x.tar.gz", "/g/x.tar.part"},
        {"rel", "rel.part"},
    };
    for (auto [target, part] : cases) EXPECT_EQ(install::part_path(target).string(), part) << target;
}

}  // namespace
