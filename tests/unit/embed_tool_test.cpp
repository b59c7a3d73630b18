// The generator of the embedded table, run on small page folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/runtime/process.hpp"

namespace fs = std::filesystem;

namespace {

struct PageFolder {
    // The process id and the running test's name keep roots apart across processes and tests; the
    // test name is only available while a test runs, so a PageFolder must be built inside a test
    // body.
    fs::path root = fs::temp_directory_path() / ("kam-embed-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    PageFolder() { fs::create_directories(root / "assets"); }
    ~PageFolder() { fs::remove_all(root); }
    void write(const std::string& rel, const std::string& text) const {
        // rel may only name the root or its assets folder, the only folders the constructor makes.
        std::ofstream(root / rel, std::ios::binary) << text;
    }
    // Runs the tool on the page folder and the icon, writing out.cpp into the root, with both
    // streams piped so tests can read err. A failed launch is recorded as a test failure, and the
    // caller gets an empty Output so it can still read exit and err.
    runtime::Output run() const {
        runtime::Spec spec;
        spec.program = KAM_EMBED_TOOL;
        spec.args = {root.string(), KAM_ICON_PNG, (root / "out.cpp").string()};
        spec.out = spec.err = runtime::Stream::pipe;
        auto out = runtime::run_captured(spec);
        EXPECT_TRUE(out) << (out ? "" : out.error().message);
        return out ? *out : runtime::Output{};
    }
};

// The one form of script tag the tool accepts; its src points at assets/a.js, which each test
// writes.
const char* module_script = R"(<script type="module" crossorigin src="/assets/a.js"></script>)";

TEST(EmbedTool, BuildsATableForAPageWithOneModuleScript) {
    PageFolder page;
    page.write("index.html", std::string("<html><head>") + module_script + "</head></html>");
    page.write("assets/a.js", "console.log(1)");
    auto out = page.run();
    EXPECT_TRUE(out.exit.ok()) << out.err;
    EXPECT_TRUE(fs::exists(page.root / "out.cpp"));
}

TEST(EmbedTool, RefusesPagesThePolicyWouldBreak) {
    struct {
        const char* name;
        std::string index;
        const char* message;
    } cases[] = {
        {"inline script", std::string(module_script) + "<script>alert(1)</script>", "inline script"},
        {"no script", "<html></html>", "loads no script"},
        {"missing bundle", R"(<script type="module" src="/assets/gone.js"></script>)", "is not in"},
    };
    // Each case gets a fresh folder with assets/a.js present, so only index.html changes, and the
    // tool must fail with its message in err.
    for (const auto& c : cases) {
        PageFolder page;
        page.write("index.html", c.index);
        page.write("assets/a.js", "console.log(1)");
        auto out = page.run();
        EXPECT_FALSE(out.exit.ok()) << c.name;
        EXPECT_NE(out.err.find(c.message), std::string::npos) << c.name << ": " << out.err;
    }
}

TEST(EmbedTool, RefusesFileNamesThatCannotBeKeys) {
    PageFolder page;
    page.write("index.html", module_script);
    page.write("assets/a.js", "1");
    // The double quote is the character the tool must refuse in a name, even though index.html is
    // valid.
    page.write("assets/a\"b.js", "1");
    auto out = page.run();
    EXPECT_FALSE(out.exit.ok());
    EXPECT_NE(out.err.find("unexpected character"), std::string::npos) << out.err;
}

}  // namespace
