#pragma once
// Child processes: argv vectors only, never a shell. The child inherits no descriptor of
// ours but 0, 1 and 2; kills go through a pidfd, or the pid of a child not yet reaped, so
// they never hit a recycled pid.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/error.hpp"

namespace runtime {

enum class Stream { inherit, pipe, null, fd };

struct Spec {
    std::string program;  // a path, or a bare name looked up in PATH
    std::vector<std::string> args;
    std::filesystem::path cwd;  // empty: ours
    Stream out = Stream::inherit;
    Stream err = Stream::inherit;
    int out_fd = -1;  // with Stream::fd: the child's standard output is a copy of it
    int err_fd = -1;
};

struct Child {
    pid_t pid = -1;
    int pidfd = -1;
    int out = -1;  // read ends of the pipes asked for (close-on-exec), else -1
    int err = -1;
};

struct Exit {
    bool normal = false;  // exited (rather than killed by a signal)
    int code = 0;         // exit code when normal, signal number otherwise
    bool ok() const { return normal && code == 0; }
};

// Starts the program; fails with the system's text when it cannot be started.
Result<Child> spawn_process(const Spec& spec);
// Waits for the end and reaps the child; closes the pidfd and forgets the pid.
Result<Exit> wait(Child& child);
// Sends SIGKILL through the pidfd, or to the pid when there is none (the child is not reaped
// yet, so the pid is still its own); harmless when the child already ended or was reaped.
void kill(const Child& child);

struct Output {
    Exit exit;
    std::string out;
    std::string err;
};
// Runs to the end, draining both pipes together (no deadlock on full pipes).
Result<Output> run_captured(Spec spec);

}  // namespace runtime
