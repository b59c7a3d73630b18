#pragma once
// A client of the Discord desktop client's local IPC socket: connect with an application id,
// set the activity, clear it. Frames are a 32-bit little-endian opcode and length, then JSON.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/core/error.hpp"

namespace discord_ipc {

enum class Op : std::uint32_t { handshake = 0, frame = 1, close = 2, ping = 3, pong = 4 };

// Neither side sends more than this in one frame.
inline constexpr std::size_t max_frame = std::size_t{64} * 1024;
// How long one exchange with the desktop client may take.
inline constexpr std::chrono::milliseconds reply_limit{5000};

struct Frame {
    Op op;
    nlohmann::json body;
};

// An open connection; closing it closes the socket.
struct Client {
    int fd = -1;
    std::uint64_t nonce = 0;

    Client() = default;
    explicit Client(int fd) : fd(fd) {}
    Client(Client&& o) noexcept : fd(std::exchange(o.fd, -1)), nonce(o.nonce) {}
    Client& operator=(Client&& o) noexcept;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client();
};

// Where the desktop client listens, in the order they are tried: "discord-ipc-0" to "-9" in the
// runtime folder (XDG_RUNTIME_DIR, else TMPDIR, TMP, TEMP, else /tmp), then in its flatpak and
// snap subfolders.
std::vector<std::filesystem::path> socket_candidates();

// Connects to the first socket that answers and is served by this same user, and completes the
// handshake with the application id.
Result<Client> connect(const std::string& app_id);
// Sets the activity shown; a null activity clears it. Fails on an error reply or a lost socket.
Result<void> set_activity(Client& client, const nlohmann::json& activity);

// The frame layer, shared with the stand-in server of the tests.
Result<void> write_frame(int fd, Op op, const nlohmann::json& body);
// Waits up to `limit` for one whole frame.
Result<Frame> read_frame(int fd, std::chrono::milliseconds limit);

}  // namespace discord_ipc
