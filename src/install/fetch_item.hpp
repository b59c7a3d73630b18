#pragma once
// The engine under install::fetch and install::fetch_all, with the knobs tests turn.
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>

#include "install/download.hpp"

namespace install {

struct FetchLimits {
    std::chrono::milliseconds connect{15000};
    std::chrono::milliseconds stall{30000};  // no byte for this long fails the attempt
    std::size_t workers = 16;                // transfers of one list at once
};

// Folders whose entries changed (a file renamed in, a folder made): each is flushed once
// after a list, so that a rename survives a power cut as the file's bytes do.
struct Touched {
    std::mutex m;
    std::set<std::filesystem::path> folders;
};
void touched_add(Touched& touched, const std::filesystem::path& folder);
// Flushes every folder in `touched` (best effort) and empties it.
void sync_folders(Touched& touched);

// One item: skip check, up to three attempts, store through the ".part" file (flushed to disk
// before the rename). Stops early with an error once `cancel` is set; nothing is renamed into
// place after that. The folders it changes go to `touched`; without one, it flushes them itself.
Result<bool> fetch_item(const http::Client& client, const Item& item, const FetchLimits& limits,
                        const std::atomic<bool>* cancel, Touched* touched = nullptr);

Result<void> fetch_all_with(const http::Client& client, std::vector<Item> items,
                            const std::string& stage, const Progress& progress,
                            const FetchLimits& limits);

}  // namespace install
