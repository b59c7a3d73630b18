// From a prepared game directory to a running game. The game's arguments carry the access
// token: they are handed to the process and never written anywhere else.
#include "install/game/launch.hpp"
#include "shell/command/bridge_names.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "game_log/watch.hpp"
#include "install/game/exit_waiter.hpp"
#include "install/downloads/file_io.hpp"
#include "install/game/launch_args.hpp"
#include "install/game/ranked.hpp"
#include "platform/runtime/task.hpp"
#include "shell/site/site.hpp"

namespace game {
namespace {

namespace fs = std::filesystem;

std::string what_of(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "unknown failure";
    }
}

// The host goes to the game unchanged, in one argument (after it a colon and the port); it is
// never a shell word and the placeholder pass never scans it again. Only a NUL is refused: it
// would cut the argument short, so the game would join another server than the one asked for.
bool host_ok(const std::string& host) {
    return host.find('\0') == std::string::npos;
}

// Everything after the claim of the launch slot; any failure leaves the slot to the caller.
Result<void> launch(app::Handle& app, Launcher& st, const PlayArgs& args, const Opts& opts,
                    const std::string& client_id, const PrepareStep& prepare_step) {
    auto session = snapshot(st.session);
    if (!session) return fail("not logged in");
    const install::Account account{session->player_name, session->player_uuid, session->game_token};

    auto ready = TRY(prepare_step());
    const fs::path& game = ready.game_path;

    TRY(args.ranked ? install::ranked_only(game) : install::restore_extras(game));

    std::optional<std::string> quick_play;
    if (args.host) quick_play = *args.host + ":" + std::to_string(args.port.value_or(25565));
    auto argv = install::launch_args(game, ready.base_doc, ready.loader_doc, account, quick_play, opts, client_id);

    const fs::path logs = game / "logs";
    std::error_code ec;
    fs::create_directories(logs, ec);
    if (ec) return install::io_fail(ec.value());
    const fs::path log_path = logs / "launcher-game.log";
    // The previous log goes and a new file is made: a link planted in its place is removed,
    // never followed, so the game's output cannot land in a file elsewhere.
    if (::unlink(log_path.c_str()) != 0 && errno != ENOENT) return install::io_fail(errno);
    const int log_fd = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC, 0666);
    if (log_fd < 0) return install::io_fail(errno);

    runtime::Spec spec;
    spec.program = ready.java_path.string();
    spec.args = std::move(argv);
    spec.cwd = game;
    spec.out = runtime::Stream::pipe;
    spec.err = runtime::Stream::fd;
    spec.err_fd = log_fd;
    auto child = runtime::spawn_process(spec);
    if (!child) {
        ::close(log_fd);
        return std::unexpected(child.error());
    }

    // From here the game runs: a failure kills and reaps it and undoes ranked mode before the
    // slot is freed, so nothing outlives a failed launch.
    bool started_sent = false;
    auto abort_launch = [&](std::string message) -> Result<void> {
        runtime::kill(*child);
        (void)runtime::wait(*child);
        (void)install::restore_extras(game);
        if (started_sent) {
            st.game_running.store(false);
            try {
                app.emit(command::event::game_exit, nullptr);
            } catch (...) {}
        }
        return fail(std::move(message));
    };

    const int game_out = child->out;
    child->out = -1;
    try {
        runtime::spawn_task([game_out, app, log_fd, watch = args.host.has_value(), &st] {
            game_log::watch(game_out, app, log_fd, watch, st.stop_signal);
        });
    } catch (...) {
        ::close(game_out);
        ::close(log_fd);
        return abort_launch(what_of(std::current_exception()));
    }
    try {
        app.emit(command::event::game_started, nullptr);
    } catch (...) {
        return abort_launch(what_of(std::current_exception()));
    }
    started_sent = true;
    try {
        runtime::spawn_task([l = Launch{app, *child, game}, &st]() mutable { wait_game_exit(std::move(l), st); });
    } catch (...) {
        return abort_launch(what_of(std::current_exception()));
    }
    return {};
}

}  // namespace

Result<void> play_with(app::Handle& app, Launcher& st, const PlayArgs& args, const std::string& client_id,
                       const PrepareStep& prepare_step) {
    Opts opts = args.opts ? opts_of(*args.opts) : absent_opts();
    if (args.join && !join_code_ok(*args.join)) return fail("bad game code");
    if (args.host && !host_ok(*args.host)) return fail("bad server address");
    opts.join = args.join;

    if (st.game_running.exchange(true)) return {};
    // A stop aimed at an earlier game must not end this one; a stop from now on (during the
    // preparation) stays pending and ends this game as soon as it runs.
    notify_clear(st.stop_signal);

    // The slot is freed on every way out, a throwing step included: a slot left set would
    // refuse every later launch until the launcher restarts.
    Result<void> r;
    try {
        r = launch(app, st, args, opts, client_id, prepare_step);
    } catch (...) {
        r = fail("internal error: " + what_of(std::current_exception()));
    }
    if (!r) st.game_running.store(false);
    return r;
}

}  // namespace game
