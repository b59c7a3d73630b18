#pragma once
// What a player is told when something outside the program fails: one plain sentence naming
// what could not be reached, or the folder that is full, and what to try. The technical text
// stays in `detail` for the log.
#include <cstdint>
#include <filesystem>
#include <string>

#include "shell/core/error.hpp"

enum class Service { site, sign_in, game_files };

inline std::string unreachable_text(Service service) {
    switch (service) {
    case Service::site:
        return "Can't connect to the Karrowmere website: check your internet connection, then try again.";
    case Service::sign_in:
        return "Can't connect to the Microsoft sign-in service: check your internet connection, then try again.";
    case Service::game_files:
        break;
    }
    return "Can't download the game files: check your internet connection, then try again.";
}

// A failure to reach `service` in plain words, its technical text moved to `detail`; any
// other failure as it is.
inline Error plain(Service service, const Error& failure) {
    if (!failure.unreachable || !failure.detail.empty()) return failure;
    Error e{unreachable_text(service), failure.message};
    e.unreachable = true;
    return e;
}

// "1 MB" and up, rounded up to whole megabytes (what a file manager shows).
inline std::string megabytes(std::uint64_t bytes) {
    constexpr std::uint64_t mb = 1000 * 1000;
    return std::to_string(bytes == 0 ? 1 : (bytes + mb - 1) / mb) + " MB";
}

// A full disk under `folder`, the game's folder: names it and the space that was missing.
inline Error no_space(const std::filesystem::path& folder, const Error& technical) {
    if (technical.space_needed == 0) return technical;
    Error e{"Not enough disk space in " + folder.string() + ": free at least " + megabytes(technical.space_needed) +
                " there, then try again.",
            technical.detail.empty() ? technical.message : technical.detail};
    e.space_needed = technical.space_needed;
    return e;
}
