#pragma once
// One secret per (service, account) in the desktop's Secret Service, through libsecret.
// Blocking: call from a task; on the window thread every call fails at once. Nothing here ever shows an unlock
// prompt or waits on one, and every call gives up after a time limit, so a missing, locked or
// hung store answers promptly. There is no fallback to any other storage.
#include <chrono>
#include <optional>
#include <string>

#include "core/error.hpp"

namespace secret_store {

struct Entry {
    std::string service;
    std::string account;
};

inline constexpr std::chrono::milliseconds call_limit{5000};

// Stores `secret`, replacing the entry's earlier secret.
Result<void> store(const Entry& entry, const std::string& secret);
// The entry's secret; none when there is no entry or it sits in a locked collection.
Result<std::optional<std::string>> read(const Entry& entry);
// Deletes the entry (every matching unlocked item); a missing entry is no failure.
Result<void> remove(const Entry& entry);

}  // namespace secret_store
