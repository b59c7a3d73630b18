// The test variant of the program trusts one extra CA file. It must lie where only the builder
// can write, never in a shared folder such as /tmp where any local user could plant a CA.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "shell/start/compiled_settings.hpp"

TEST(TestVariant, TrustsACaFileInsideTheBuildFolder) {
    namespace fs = std::filesystem;
    const fs::path ca = compiled_settings().ca_file;
    const fs::path build = KAM_BINARY_DIR;
    ASSERT_TRUE(ca.is_absolute()) << ca;
    const auto inside = ca.lexically_normal().lexically_relative(build.lexically_normal());
    ASSERT_FALSE(inside.empty()) << ca;
    EXPECT_NE(*inside.begin(), "..") << ca << " lies outside " << build;
    struct stat st {};
    ASSERT_EQ(::stat(build.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IWOTH, 0u) << build << " is writable by anyone";
}
