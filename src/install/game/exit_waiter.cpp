#include <poll.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

#include "install/game/exit_waiter.hpp"
#include "shell/command/bridge_names.hpp"
#include "install/game/ranked.hpp"
#include "platform/runtime/notify.hpp"

namespace {

// Blocks until the child has ended, without reaping it (the pid stays ours to kill and wait).
void await_end(const runtime::Child& child) {
    if (child.pidfd >= 0) {
        pollfd p{child.pidfd, POLLIN, 0};
        while (::poll(&p, 1, -1) < 0 && errno == EINTR) {}
        return;
    }
    siginfo_t info;
    while (::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
}

bool has_ended(const runtime::Child& child) {
    if (child.pidfd >= 0) {
        pollfd p{child.pidfd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOWAIT | WNOHANG) == 0 && info.si_pid != 0;
}

// True when the stop request won the race against the game's end; the game is then killed.
bool stop_won(const runtime::Child& child, Notify& stop) {
    std::atomic<bool> ended{false};
    std::optional<std::thread> watcher;
    try {
        watcher.emplace([&] {
            await_end(child);
            ended = true;
            notify_poke(stop);
        });
    } catch (...) {
        // No thread to spare: look at the process between short waits instead.
        for (;;) {
            if (notify_wait(
                    stop, [] { return false; }, std::chrono::steady_clock::now() + std::chrono::milliseconds(250))) {
                runtime::kill(child);
                return true;
            }
            if (has_ended(child)) return false;
        }
    }
    const bool stopped = notify_wait(stop, [&] { return ended.load(); });
    if (stopped) runtime::kill(child);
    watcher->join();
    return stopped;
}

}  // namespace

void wait_game_exit(game::Launch launch, Launcher& st) {
    const bool stopped = stop_won(launch.child, st.stop_signal);
    nlohmann::json code = nullptr;
    auto exit = runtime::wait(launch.child);
    // Only a game that ended by itself has an exit code; a killed game has none.
    if (!stopped && exit && exit->normal) code = exit->code;
    (void)install::restore_extras(launch.game_path);
    st.game_running.store(false);
    try {
        launch.app.emit(command::event::game_exit, code);
    } catch (...) {}
}
