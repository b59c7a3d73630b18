#pragma once
// The engine under install::fetch and install::fetch_all, with the knobs tests turn.
#include <atomic>
#include <chrono>

#include "install/download.hpp"

namespace install {

struct FetchLimits {
    std::chrono::milliseconds connect{15000};
    std::chrono::milliseconds stall{30000};  // no byte for this long fails the attempt
    std::size_t workers = 16;                // transfers of one list at once
};

// One item: skip check, up to three attempts, store through the ".part" file. Stops early
// with an error once `cancel` is set; nothing is renamed into place after that.
Result<bool> fetch_item(const http::Client& client, const Item& item, const FetchLimits& limits,
                        const std::atomic<bool>* cancel);

Result<void> fetch_all_with(const http::Client& client, std::vector<Item> items,
                            const std::string& stage, const Progress& progress,
                            const FetchLimits& limits);

}  // namespace install
