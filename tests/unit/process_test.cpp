#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/runtime/process.hpp"

namespace {
runtime::Spec spec(std::string program, std::vector<std::string> args) {
    runtime::Spec s;
    s.program = std::move(program);
    s.args = std::move(args);
    return s;
}
}  // namespace

TEST(Process, CapturesBothStreamsAndExitCode) {
    // Writes more than a pipe holds to both streams: draining must not deadlock.
    auto r = runtime::run_captured(
        spec("sh", {"-c", "head -c 200000 /dev/zero; head -c 200000 /dev/zero >&2; exit 3"}));
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->out.size(), 200000u);
    EXPECT_EQ(r->err.size(), 200000u);
    EXPECT_TRUE(r->exit.normal);
    EXPECT_EQ(r->exit.code, 3);
}

TEST(Process, MissingProgramFailsWithSystemText) {
    auto r = runtime::spawn_process(spec("/nonexistent/program", {}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "No such file or directory");
}

TEST(Process, ArgumentsAreNeverInterpretedByAShell) {
    auto r = runtime::run_captured(spec("printf", {"%s|", "a b", "$(id)", ";echo x"}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->out, "a b|$(id)|;echo x|");
}

TEST(Process, ChildInheritsOnlyStandardDescriptors) {
    // Two descriptors that are not close-on-exec, on purpose.
    const int a = ::open("/dev/null", O_RDONLY);
    const int b = ::open("/dev/null", O_RDONLY);
    auto r = runtime::run_captured(spec("sh", {"-c", "exec ls -1 /proc/self/fd"}));
    ::close(a);
    ::close(b);
    ASSERT_TRUE(r);
    // 3 is the descriptor ls opens for its own listing.
    EXPECT_EQ(r->out, "0\n1\n2\n3\n");
}

// A launcher started with signals blocked or ignored (by a shell, a desktop, a service manager)
// must not hand them on: the game would never see its SIGTERM or SIGINT.
TEST(Process, ChildStartsWithNoSignalBlockedOrIgnored) {
    sigset_t blocked, old_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGUSR1);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &old_mask), 0);
    auto old_hup = ::signal(SIGHUP, SIG_IGN);
    auto old_quit = ::signal(SIGQUIT, SIG_IGN);
    auto old_pipe = ::signal(SIGPIPE, SIG_IGN);
    // The C library's own two real-time signals can be inherited ignored too (seen in a CI
    // run); only the kernel call sets them.
    struct {
        void (*handler)(int);
        unsigned long flags;
        void (*restorer)();
        unsigned long mask;
    } ignore{SIG_IGN, 0, nullptr, 0}, old_rt[2]{};
    for (int i = 0; i < 2; ++i) ::syscall(SYS_rt_sigaction, 32 + i, &ignore, &old_rt[i], sizeof ignore.mask);
    auto r = runtime::run_captured(spec("grep", {"-E", "^Sig(Blk|Ign):", "/proc/self/status"}));
    for (int i = 0; i < 2; ++i) ::syscall(SYS_rt_sigaction, 32 + i, &old_rt[i], nullptr, sizeof ignore.mask);
    ::signal(SIGHUP, old_hup);
    ::signal(SIGQUIT, old_quit);
    ::signal(SIGPIPE, old_pipe);
    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->out, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

// With a pidfd, and without one (pidfd_open can fail): the kill must land either way.
TEST(Process, KillEndsTheChild) {
    for (bool with_pidfd : {true, false}) {
        auto c = runtime::spawn_process(spec("sleep", {"30"}));
        ASSERT_TRUE(c);
        if (!with_pidfd) {
            ::close(c->pidfd);
            c->pidfd = -1;
        }
        runtime::kill(*c);
        auto e = runtime::wait(*c);
        ASSERT_TRUE(e) << with_pidfd;
        EXPECT_FALSE(e->normal) << with_pidfd;
        EXPECT_EQ(e->code, 9) << with_pidfd;
        // Reaped: the pid is forgotten, so a late kill cannot reach a process that took it over.
        EXPECT_EQ(c->pid, -1);
        runtime::kill(*c);
    }
}
