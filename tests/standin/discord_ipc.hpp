#pragma once
// A stand-in for the Discord desktop client's IPC socket: listens on "discord-ipc-0" in a
// folder, answers the handshake and activity calls, records every frame it receives, and can
// be told to stop, restart, refuse, send pings or oversized frames.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace standin {

struct DiscordFrame {
    int connection;  // 1 for the first connection accepted, then 2, ...
    std::uint32_t op;
    nlohmann::json body;
};

struct DiscordIpc {
    explicit DiscordIpc(std::filesystem::path dir);
    ~DiscordIpc();
    DiscordIpc(const DiscordIpc&) = delete;
    DiscordIpc& operator=(const DiscordIpc&) = delete;

    void start();  // listens (again)
    void stop();   // closes the socket and every connection, removes the socket file

    // Scripting: each counts down as it is used.
    std::atomic<int> refuse_handshakes{0};   // answer the handshake with a close frame
    std::atomic<int> error_replies{0};       // answer SET_ACTIVITY with an ERROR event
    std::atomic<int> pings_before_reply{0};  // send a ping and read its pong first
    std::atomic<int> oversized_replies{0};   // answer with a frame header claiming 1 MiB

    std::vector<DiscordFrame> frames();
    // The activity of each SET_ACTIVITY call received (null for a clear).
    std::vector<nlohmann::json> activities();
    int connections();
    // Polls `done` until it holds or the time is up (generous limits: CI machines are slow).
    bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

    std::filesystem::path socket_path;

private:
    void accept_loop(int listen_fd);
    void serve(int fd, int connection);

    std::mutex m_;
    std::vector<DiscordFrame> frames_;
    std::vector<int> open_fds_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    int connections_ = 0;
};

}  // namespace standin
