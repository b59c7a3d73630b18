#pragma once
// The game's command line: memory limit, our own properties, both documents' arguments with
// their placeholders filled in, and the main class.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "install/game/play_args.hpp"

namespace install {

struct Account {
    std::string player_name;
    std::string player_uuid;
    std::string game_token;
};

// Keys without "${" and "}".
using Placeholders = std::vector<std::pair<std::string, std::string>>;

// Replaces every "${key}" of the table in one left-to-right pass; inserted values are never
// scanned again, and unknown keys stay as they are.
std::string subst(const std::string& text, const Placeholders& table);

// Appends the arguments of one "arguments" list whose rules allow them.
void expand(const nlohmann::json& list, const std::vector<std::string>& features, const Placeholders& table,
            std::vector<std::string>& out);

// The arguments after the Java program. Reads nothing, starts nothing, cannot fail.
std::vector<std::string> launch_args(const std::filesystem::path& game_dir, const nlohmann::json& base_doc,
                                     const nlohmann::json& loader_doc, const Account& account,
                                     const std::optional<std::string>& quick_play, const Opts& opts,
                                     const std::string& client_id);

}  // namespace install
