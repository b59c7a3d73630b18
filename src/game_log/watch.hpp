#pragma once
// Following a running game: its standard output into the game log, and its end.
#include <filesystem>
#include <string_view>

#include "platform/app/handle.hpp"
#include "platform/runtime/notify.hpp"
#include "platform/runtime/process.hpp"
#include "shell/launcher.hpp"

namespace game_log {

// The line the voice-chat mod writes after its time stamp when it leaves the server.
inline constexpr std::string_view kDisconnectLine =
    "[Render thread/INFO] [voicechat/]: [voicechat] Disconnecting voicechat";

// True when the text after the first "] " is the disconnect line, trailing white space aside.
bool is_disconnect(std::string_view line);

// Copies the game's standard output line by line into the log until the stream ends; with the
// disconnect watch on, a disconnect line wakes the current waiters of `stop`. Owns and closes
// both descriptors. Reports nothing.
void watch(int game_out, app::Handle app, int log_fd, bool disconnect_watch, Notify& stop);

struct Launch {
    app::Handle app;
    proc::Child child;
    std::filesystem::path game_path;
};

// Waits for the game's end or a stop request (then kills the game), undoes ranked mode,
// frees the launch slot and sends "game-exit".
void wait_game_exit(Launch launch, Launcher& st);

}  // namespace game_log
