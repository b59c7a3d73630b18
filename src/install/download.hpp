#pragma once
// The download engine and the helpers every preparation step shares.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http/client.hpp"
#include "core/error.hpp"

namespace install {

// Called with a stage text, the finished count, the total count and the downloading flag;
// each call sends one "progress" event.
using Progress = std::function<void(const std::string& stage, std::uint64_t done,
                                    std::uint64_t total, bool downloading)>;

struct Item {
    std::string url;
    std::filesystem::path target;
    std::optional<std::string> digest;  // hexadecimal; absent: presence of the target is enough
};

// Makes one file present; true when this call downloaded and stored it.
Result<bool> fetch(const http::Client& client, const std::string& url,
                   const std::filesystem::path& target, const std::optional<std::string>& digest);
// At most 16 at once; the first failure cancels the rest; nothing is written after it answers.
Result<void> fetch_all(const http::Client& client, std::vector<Item> items,
                       const std::string& stage, const Progress& progress);

// SHA-256 when `expected` has 64 characters, SHA-1 otherwise; lower-case hexadecimal.
std::string digest(std::string_view bytes, std::string_view expected);
bool digest_equal(std::string_view a, std::string_view b);  // same length, ASCII case ignored
Result<nlohmann::json> read_json(const std::filesystem::path& path);

// The string member of an object, "" when missing or not a string.
std::string s(const nlohmann::json& value, std::string_view key);

// The one check for outside values that become paths: relative, no "..", no NUL or control
// characters, not empty. Gives the value as a relative path.
Result<std::filesystem::path> safe_relative(std::string_view value);

// Where a download is written before it is renamed onto `target`: the last extension replaced
// by "part" (x.jar -> x.part), or ".part" appended when there is none (abc, .cache).
std::filesystem::path part_path(const std::filesystem::path& target);

}  // namespace install
