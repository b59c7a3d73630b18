// The real program: one copy per session bus, and both copies when there is no bus.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/runtime/process.hpp"
#include "support/processes.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;

int visible_windows() {
    auto r = runtime::run_captured(runtime::Spec{"xdotool",
                                                 {"search", "--onlyvisible", "--name", "^Karrowmere Launcher$"},
                                                 {},
                                                 runtime::Stream::pipe,
                                                 runtime::Stream::pipe});
    if (!r) return -1;
    int n = 0;
    for (char c : r->out) n += c == '\n';
    return n;
}

bool wait_windows(int n, std::chrono::seconds limit = 90s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (visible_windows() == n) return true;
        std::this_thread::sleep_for(200ms);
    }
    return false;
}

// Starts the program with a fresh profile; `env` adds variables.
runtime::Child start(const std::filesystem::path& home, std::vector<std::string> env = {}) {
    std::vector<std::string> args = {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                     "XDG_CACHE_HOME=" + (home / "cache").string()};
    for (auto& e : env) args.push_back(e);
    args.push_back(KAM_PROGRAM);
    auto c = runtime::spawn_process(runtime::Spec{"env", args, {}, runtime::Stream::null, runtime::Stream::null});
    EXPECT_TRUE(c.has_value());
    return c ? *c : runtime::Child{};
}

// Ends a copy and its web view's processes, which would go on writing to the profile a moment.
void end(runtime::Child& copy) {
    const auto helpers = support::children_of(copy.pid);
    runtime::kill(copy);
    (void)runtime::wait(copy);  // reaped only: its exit after our kill tells nothing
    support::end_all(helpers);
}

TEST(Program, SecondCopyHandsOverAndExitsZero) {
    const support::TempDir p{"kam-program"};
    auto first = start(p.path);
    ASSERT_TRUE(wait_windows(1)) << "the first copy opened no window";
    auto second = start(p.path);
    auto exit = runtime::wait(second);
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->normal);
    EXPECT_EQ(exit->code, 0);
    // The first copy answers two more hand-overs in turn: by then it has acted on the second
    // copy's and gone round its main loop, so a window it opened would be on the screen.
    for (int i = 0; i < 2; ++i) {
        auto again = runtime::run_captured(runtime::Spec{
            "gdbus",
            {"call", "--session", "--dest", "com.karrowmere.launcher", "--object-path", "/com/karrowmere/launcher",
             "--method", "com.karrowmere.launcher.Instance.Activate", "[]", "/"},
            {},
            runtime::Stream::pipe,
            runtime::Stream::pipe});
        ASSERT_TRUE(again && again->exit.ok()) << (again ? again->err : again.error().message);
    }
    EXPECT_EQ(visible_windows(), 1);
    end(first);
}

TEST(Program, WithoutASessionBusBothCopiesRun) {
    const support::TempDir p{"kam-program"};
    std::vector<std::string> no_bus = {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"};
    auto first = start(p.path, no_bus);
    ASSERT_TRUE(wait_windows(1));
    auto second = start(p.path, no_bus);
    EXPECT_TRUE(wait_windows(2));
    end(first);
    end(second);
}

}  // namespace
