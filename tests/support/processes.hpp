#pragma once
// The processes a test's program started, so that they end before the test removes the folders
// they write to: a web view's processes outlive the window's process for a moment.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace support {

// The children of `pid`: what each of its threads started.
inline std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> out;
    std::error_code ec;
    for (auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "children");
        for (pid_t child = 0; in >> child;) out.push_back(child);
    }
    return out;
}

// Kills each and waits until it is gone (reaped, or a zombie: it writes nothing more).
inline void end_all(const std::vector<pid_t>& pids) {
    for (pid_t p : pids) ::kill(p, SIGKILL);
    for (pid_t p : pids) {
        if (::waitpid(p, nullptr, 0) == p) continue;  // one of ours
        const auto stat = "/proc/" + std::to_string(p) + "/stat";
        for (int i = 0; i < 1000; ++i) {
            std::ifstream in(stat);
            std::string pid_field, name, state;
            if (!(in >> pid_field >> name >> state) || state == "Z") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

}  // namespace support
