#include "platform/runtime/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace runtime {
namespace {

std::string sys_text(int err) {
    return std::strerror(err);
}

int pidfd_open(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

void close_if(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

Result<Child> spawn_process(const Spec& spec) {
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    int status_pipe[2] = {-1, -1};  // carries errno of a failed exec
    auto cleanup = [&] {
        for (int* p : {out_pipe, err_pipe, status_pipe}) {
            close_if(p[0]);
            close_if(p[1]);
        }
    };
    if ((spec.out == Stream::pipe && ::pipe2(out_pipe, O_CLOEXEC) != 0) ||
        (spec.err == Stream::pipe && ::pipe2(err_pipe, O_CLOEXEC) != 0) || ::pipe2(status_pipe, O_CLOEXEC) != 0) {
        const int e = errno;
        cleanup();
        return fail(sys_text(e));
    }
    const int null_fd = (spec.out == Stream::null || spec.err == Stream::null)
                            ? ::open("/dev/null", O_WRONLY | O_CLOEXEC)
                            : -1;

    // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(spec.program.c_str()));
    for (const auto& a : spec.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string cwd = spec.cwd.string();
    auto target = [&](Stream s, int pipe_w, int fd) -> int {
        switch (s) {
        case Stream::pipe:
            return pipe_w;
        case Stream::null:
            return null_fd;
        case Stream::fd:
            return fd;
        case Stream::inherit:
            return -1;
        }
        return -1;
    };
    const int out_target = target(spec.out, out_pipe[1], spec.out_fd);
    const int err_target = target(spec.err, err_pipe[1], spec.err_fd);

    // The child starts with no signal blocked and every disposition at its default, whatever
    // this process inherited or set (an ignored signal and the mask both survive exec).
    // Set through the kernel itself: the C library refuses to touch the two real-time signals
    // it keeps for its threads, yet an ignored one is inherited all the same.
    struct {
        void (*handler)(int);
        unsigned long flags;
        void (*restorer)();
        unsigned long mask;
    } default_action{SIG_DFL, 0, nullptr, 0};
    sigset_t no_signals;
    sigemptyset(&no_signals);

    const pid_t pid = ::fork();
    if (pid < 0) {
        const int e = errno;
        cleanup();
        if (null_fd >= 0) ::close(null_fd);
        return fail(sys_text(e));
    }
    if (pid == 0) {
        // dup2 clears close-on-exec on the copies 1 and 2.
        if (out_target >= 0 && ::dup2(out_target, 1) < 0) goto fail_child;
        if (err_target >= 0 && ::dup2(err_target, 2) < 0) goto fail_child;
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) goto fail_child;
        {
            // Nothing of ours but 0, 1, 2 and the status pipe (close-on-exec) survives exec.
            const int keep = status_pipe[1];
            if (keep > 3) ::syscall(SYS_close_range, 3, keep - 1, 0);
            ::syscall(SYS_close_range, keep + 1, ~0U, 0);
        }
        for (int sig = 1; sig < NSIG; ++sig)
            if (sig != SIGKILL && sig != SIGSTOP)
                ::syscall(SYS_rt_sigaction, sig, &default_action, nullptr, sizeof default_action.mask);
        ::sigprocmask(SIG_SETMASK, &no_signals, nullptr);
        ::execvp(argv[0], argv.data());
    fail_child:
        const int e = errno;
        [[maybe_unused]] auto n = ::write(status_pipe[1], &e, sizeof e);
        ::_exit(127);
    }

    close_if(status_pipe[1]);
    close_if(out_pipe[1]);
    close_if(err_pipe[1]);
    if (null_fd >= 0) ::close(null_fd);
    int child_errno = 0;
    ssize_t n;
    do {
        n = ::read(status_pipe[0], &child_errno, sizeof child_errno);
    } while (n < 0 && errno == EINTR);
    close_if(status_pipe[0]);
    if (n == static_cast<ssize_t>(sizeof child_errno)) {
        int st;
        ::waitpid(pid, &st, 0);
        close_if(out_pipe[0]);
        close_if(err_pipe[0]);
        return fail(sys_text(child_errno));
    }
    Child c;
    c.pid = pid;
    c.pidfd = pidfd_open(pid);
    c.out = out_pipe[0];
    c.err = err_pipe[0];
    return c;
}

Result<Exit> wait(Child& child) {
    int st = 0;
    pid_t r;
    do {
        r = ::waitpid(child.pid, &st, 0);
    } while (r < 0 && errno == EINTR);
    const int e = errno;
    close_if(child.pidfd);
    if (r < 0) return fail(sys_text(e));
    child.pid = -1;  // reaped: the number may now belong to another process
    if (WIFEXITED(st)) return Exit{true, WEXITSTATUS(st)};
    return Exit{false, WIFSIGNALED(st) ? WTERMSIG(st) : 0};
}

void kill(const Child& child) {
    if (child.pidfd >= 0) ::syscall(SYS_pidfd_send_signal, child.pidfd, SIGKILL, nullptr, 0);
    // Without a pidfd the pid is still safe to signal: until wait() reaps the child, the
    // number cannot be given to another process.
    else if (child.pid > 0) ::kill(child.pid, SIGKILL);
}

Result<Output> run_captured(Spec spec) {
    spec.out = Stream::pipe;
    spec.err = Stream::pipe;
    auto child = TRY(spawn_process(spec));
    Output o;
    pollfd fds[2] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
    std::string* sinks[2] = {&o.out, &o.err};
    int open_count = 2;
    char buf[65536];
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    auto exit = TRY(wait(child));
    o.exit = exit;
    return o;
}

}  // namespace runtime
