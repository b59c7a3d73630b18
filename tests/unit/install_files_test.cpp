// Whole-file rewrites through a temporary file beside the target.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "install/downloads/files.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> names(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// Writes beyond this size fail with EFBIG while it is in force.
struct FileSizeLimit {
    rlimit before{};
    explicit FileSizeLimit(rlim_t bytes) {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &before);
        rlimit low = before;
        low.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &low);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &before); }
};

}  // namespace

// Whatever step fails, the descriptor is closed, the temporary file is gone and the target
// keeps what it had.
TEST(WriteAtomic, FailuresLeaveNeitherTemporaryFileNorDescriptor) {
    struct Case {
        const char* what;
        bool folder_target;  // the rename fails: a folder with content cannot be replaced
        bool size_limit;     // the write fails
    } cases[] = {{"write fails", false, true}, {"rename fails", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const support::TempDir dir{"kam-files"};
        const fs::path target = dir.path / "options.txt";
        if (c.folder_target) {
            fs::create_directories(target / "inside");
        } else {
            std::ofstream(target) << "old";
        }
        const auto before = open_descriptors();
        Result<void> r;
        {
            std::optional<FileSizeLimit> limit;
            if (c.size_limit) limit.emplace(4096);
            r = install::write_atomic(target, std::string(100000, 'x'));
        }
        EXPECT_FALSE(r);
        EXPECT_EQ(open_descriptors(), before);
        EXPECT_EQ(names(dir.path), std::set<std::string>{"options.txt"});
        if (!c.folder_target) {
            EXPECT_EQ(slurp(target), "old");
        }
    }
}

// A link planted at the temporary name is removed, never written through.
TEST(WriteAtomic, PlantedTemporaryLinksAreReplaced) {
    for (bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        const support::TempDir dir{"kam-files"};
        const fs::path outside = dir.path / "outside";
        std::ofstream(outside) << "keep me";
        const fs::path target = dir.path / "location.txt";
        if (hard) fs::create_hard_link(outside, install::temp_beside(target));
        else fs::create_symlink(outside, install::temp_beside(target));
        auto r = install::write_atomic(target, "new");
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(slurp(target), "new");
        EXPECT_FALSE(fs::is_symlink(target));
        EXPECT_EQ(slurp(outside), "keep me");
        EXPECT_EQ(names(dir.path), (std::set<std::string>{"location.txt", "outside"}));
    }
}
