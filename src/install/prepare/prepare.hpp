#pragma once
// Preparation: makes the game root match the version info document.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "install/downloads/fetch.hpp"
#include "platform/app/handle.hpp"
#include "platform/runtime/fifo_lock.hpp"
#include "shell/core/error.hpp"
#include "shell/state/launcher.hpp"
#include "shell/core/settings.hpp"

struct Ready {
    std::filesystem::path game_path;
    std::filesystem::path java_path;
    nlohmann::json base_doc;
    nlohmann::json loader_doc;
    nlohmann::json info_doc;
};

namespace install {

// The steps, each usable on its own.
std::optional<std::filesystem::path> find_java(const std::filesystem::path& folder);
Result<std::filesystem::path> install_java(const Settings& settings, const http::Client& client,
                                           const std::filesystem::path& game_root, const install::Progress& progress);
Result<nlohmann::json> install_minecraft(const Settings& settings, const http::Client& client,
                                         const std::filesystem::path& game_dir, const std::string& version,
                                         const install::Progress& progress);
Result<nlohmann::json> install_forge(const Settings& settings, const http::Client& client,
                                     const std::filesystem::path& game_dir, const std::string& base_version,
                                     const std::string& loader_version, const std::filesystem::path& java,
                                     const install::Progress& progress);
Result<void> sync_mods(const Settings& settings, const http::Client& client, const std::filesystem::path& game_dir,
                       const nlohmann::json& mods, const install::Progress& progress);
// Both version documents when everything the quick path checks is present. Never writes.
std::optional<std::pair<nlohmann::json, nlohmann::json>> installed(const std::filesystem::path& game_dir,
                                                                   const std::string& base_version,
                                                                   const std::string& loader_version,
                                                                   const nlohmann::json& mods);

}  // namespace install

// Holds op_lock from start to end, from the turn of `place` (a place in st.op_lock's line).
// Sends "progress" events through app.emit on the full path.
Result<Ready> prepare(const Settings& settings, app::Handle& app, Launcher& st, bool quick, FifoPlace place);
