#pragma once
// src/game_log: following a running game, its standard output into the game log. The game's
// end is the launch's to wait for (install/game/exit_waiter.hpp).
#include <filesystem>
#include <string_view>

#include "platform/app/handle.hpp"
#include "platform/runtime/notify.hpp"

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

}  // namespace game_log
