#pragma once
// The engine under install::fetch and install::fetch_all, with the knobs tests turn.
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <vector>

#include "install/downloads/fetch.hpp"

namespace install {

struct FetchLimits {
    std::chrono::milliseconds connect{15000};
    std::chrono::milliseconds stall{30000};  // no byte for this long fails the attempt
    std::size_t workers = 16;                // transfers of one list at once
};

// A verified ".part" file, written and closed but neither flushed nor renamed yet.
struct Written {
    std::filesystem::path part, target;
};

// Folders whose entries changed (a file renamed in, a folder made): each is flushed once per
// batch of a list, before the batch's items count, so that a rename survives a power cut as
// the file's bytes do. `written` holds the files of a list that wait for their flushes and
// renames until the next batch.
struct Touched {
    std::mutex m;
    std::set<std::filesystem::path> folders;
    std::vector<Written> written;
};
void touched_add(Touched& touched, const std::filesystem::path& folder);
// Flushes every folder in `touched` (best effort, several at once) and empties it.
void sync_folders(Touched& touched);
// Puts the files of `touched.written` into place: each file flushed on its own, several at
// once, and renamed once it is on disk. The first failure in list order is the answer; the
// other files still go into place. Their folders stay in `touched` for `sync_folders`.
Result<void> place_written(Touched& touched);
// `place_written`, then the folders.
Result<void> commit(Touched& touched);

// When an item's ".part" file is flushed and renamed: at once, or with the others of its list
// finished about the same time by `place_written`, where many flushes share the disk's work.
enum class Store { now, with_list };

// One item: skip check, up to three attempts, store through the ".part" file (on disk before
// the rename). Stops early with an error once `cancel` is set; nothing is renamed into place
// after that. The folders it changes go to `touched`; without one, it flushes them itself and
// stores now.
Result<bool> fetch_item(const http::Client& client, const Item& item, const FetchLimits& limits,
                        const std::atomic<bool>* cancel, Touched* touched = nullptr, Store store = Store::now);

Result<void> fetch_all_with(const http::Client& client, std::vector<Item> items, const std::string& stage,
                            const Progress& progress, const FetchLimits& limits);

}  // namespace install
