#pragma once
#include <filesystem>
#include <optional>
namespace app {
// Blocks the calling task until the player picks a folder or cancels.
std::optional<std::filesystem::path> pick_folder();
}  // namespace app
