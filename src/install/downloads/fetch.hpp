#pragma once
// The download engine: files made present from URLs, checked against their digests.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/client.hpp"
#include "shell/core/error.hpp"

namespace install {

// Called with a stage text, the finished count, the total count and the downloading flag;
// each call sends one "progress" event.
using Progress =
    std::function<void(const std::string& stage, std::uint64_t done, std::uint64_t total, bool downloading)>;

struct Item {
    std::string url;
    std::filesystem::path target;
    std::optional<std::string> digest;  // hexadecimal; absent: presence of the target is enough
};

// Makes one file present; true when this call downloaded and stored it.
Result<bool> fetch(const http::Client& client, const std::string& url, const std::filesystem::path& target,
                   const std::optional<std::string>& digest);
// At most 16 at once; the first failure cancels the rest; nothing is written after it answers.
Result<void> fetch_all(const http::Client& client, std::vector<Item> items, const std::string& stage,
                       const Progress& progress);

}  // namespace install
