#pragma once
// One secret per (service, account) in the desktop's Secret Service, through libsecret.
// Blocking: call from a task; on the window thread every call fails at once. Every call gives
// up after a time limit, so a missing or hung store answers promptly. A read never unlocks a
// keyring, but asks for an item the store keeps locked in an open one (its access prompt); a
// store or remove that meets a locked keyring asks for its unlock prompt. A call at a prompt
// waits for the player's answer up to the prompt limit, or until the store leaves the bus, and
// then takes the prompt away. A search that a store answers only after its own dialog
// (KeePassXC, asked while its database is locked) waits as long; that dialog is the store's
// own, and no call takes it away. There is no fallback to any other storage.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "shell/core/error.hpp"

namespace secret_store {

struct Entry {
    std::string service;
    std::string account;
};

inline constexpr std::chrono::milliseconds call_limit{5000};
inline constexpr std::chrono::milliseconds prompt_limit{120000};

struct Limits {
    std::chrono::milliseconds call = call_limit;      // each call to the store, each on its own
    std::chrono::milliseconds prompt = prompt_limit;  // the player's answer at a prompt
};

// Stores `secret`, replacing the entry's earlier secret; a keyring left locked is a failure.
Result<void> store(const Entry& entry, const std::string& secret, const Limits& limits = {});
// The entry's secret; none when there is no entry, it sits in a locked keyring, or the store's
// access prompt was not answered.
Result<std::optional<std::string>> read(const Entry& entry, const Limits& limits = {});
// What a remove could not delete: matching items that stayed (their keyring stayed locked, or
// their delete failed), and why.
struct Removed {
    std::size_t left = 0;
    std::string why;
};
// Deletes the entry (every matching item); fails only when the store cannot be asked.
Result<Removed> remove(const Entry& entry, const Limits& limits = {});

}  // namespace secret_store
