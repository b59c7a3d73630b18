/*
 * Builds the game's command line from the base and loader version documents: class path,
 * placeholder table, JVM options, main class and game arguments. The argument lists from the
 * documents are filtered by their rules against the active features, and their ${name}
 * placeholders are replaced from the table. The order of the result is fixed.
 */
#include "install/game/launch_args.hpp"

#include <algorithm>

#include "shell/command/bridge_types.hpp"
#include "install/prepare/json.hpp"
#include "shell/core/version.hpp"
#include "install/prepare/rules.hpp"
#include "platform/text/lossy_utf8.hpp"

namespace install {
namespace {

using nlohmann::json;

std::string display(const std::filesystem::path& p) {
    return lossy_utf8(p.native());
}

// Gives null for a non-object or a missing key, so lookups can be chained without type checks.
const json* member(const json& doc, const char* key) {
    if (!doc.is_object()) return nullptr;
    auto it = doc.find(key);
    return it == doc.end() ? nullptr : &*it;
}

const json& arguments(const json& doc, const char* kind) {
    // An empty json value is null, which expand turns away at once, so a document without that
    // list adds nothing.
    static const json none;
    const json* args = member(doc, "arguments");
    if (!args) return none;
    const json* list = member(*args, kind);
    return list ? *list : none;
}

// Entries are kept in first-seen order without duplicates, so a library the loader lists is not
// added again from the base document.
void add_class_path(const std::filesystem::path& libraries, const json& doc, std::vector<std::string>& entries) {
    for (const json* lib : install::libs(doc)) {
        const json* downloads = member(*lib, "downloads");
        const json* artifact = downloads ? member(*downloads, "artifact") : nullptr;
        // A library without a downloads.artifact object adds nothing to the class path.
        if (!artifact || !artifact->is_object()) continue;
        std::string entry = display(libraries / s(*artifact, "path"));
        if (std::find(entries.begin(), entries.end(), entry) == entries.end()) entries.push_back(std::move(entry));
    }
}

}  // namespace

// Replaces every ${key} found in the table; unknown keys and an unclosed "${" stay as written.
// With x mapped to 1, "a${x}b" gives "a1b". "${${x}}" gives "${1}", because the unknown key "${x"
// is skipped one character on and the inner ${x} is then found.
std::string subst(const std::string& text, const Placeholders& table) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto open = text.find("${", i);
        if (open == std::string::npos) break;
        out.append(text, i, open - i);
        const auto close = text.find('}', open + 2);
        if (close == std::string::npos) {
            // The rest, from the open marker on, is copied untouched by the final append.
            i = open;
            break;
        }
        const std::string_view key(text.data() + open + 2, close - open - 2);
        auto hit = std::find_if(table.begin(), table.end(), [&](const auto& e) { return e.first == key; });
        if (hit != table.end()) {
            out += hit->second;
            i = close + 1;
        } else {
            // Not ours: keep the "$" and look again from the next character, so a key
            // that starts inside this one is still found.
            out += '$';
            i = open + 1;
        }
    }
    // Copies what follows the last replaced key, or the unclosed tail.
    out.append(text, std::min(i, text.size()));
    return out;
}

// Plain strings are always kept. Objects count only when their rules allow the given features, and
// then add a single string or each string of an array.
void expand(const json& list, const std::vector<std::string>& features, const Placeholders& table,
            std::vector<std::string>& out) {
    if (!list.is_array()) return;
    for (const json& el : list) {
        if (el.is_string()) {
            out.push_back(subst(el.get<std::string>(), table));
            continue;
        }
        if (!el.is_object()) continue;
        if (!install::rules_allow(member(el, "rules"), features)) continue;
        const json* value = member(el, "value");
        if (!value) continue;
        if (value->is_string()) {
            out.push_back(subst(value->get<std::string>(), table));
        } else if (value->is_array()) {
            for (const json& v : *value)
                if (v.is_string()) out.push_back(subst(v.get<std::string>(), table));
        }
    }
}

std::vector<std::string> launch_args(const std::filesystem::path& game_dir, const json& base_doc,
                                     const json& loader_doc, const Account& account,
                                     const std::optional<std::string>& quick_play, const Opts& opts,
                                     const std::string& client_id) {
    // The version name and main class come from the loader document, the asset index from the base
    // one.
    const std::string version_name = s(loader_doc, "id");
    const json* asset_index = member(base_doc, "assetIndex");
    const std::string asset_index_id = asset_index ? s(*asset_index, "id") : "";

    std::vector<std::string> entries;
    const auto libraries = game_dir / "libraries";
    add_class_path(libraries, loader_doc, entries);
    add_class_path(libraries, base_doc, entries);
    // The game's own jar goes last, after every library.
    entries.push_back(display(game_dir / "versions" / version_name / (version_name + ".jar")));
    std::string class_path;
    // Entries are joined with ':', so a.jar, b.jar and version v's jar give
    // "a.jar:b.jar:…/versions/v/v.jar".
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) class_path += ':';
        class_path += entries[i];
    }

    // The access token is one of the values, so the expanded arguments carry it. game_directory is
    // "." because the game runs with its folder as working directory.
    const Placeholders table = {
        {"auth_player_name", account.player_name},
        {"auth_uuid", account.player_uuid},
        {"auth_access_token", account.game_token},
        {"auth_xuid", "0"},
        {"clientid", client_id},
        {"user_type", "msa"},
        {"version_name", version_name},
        {"version_type", "release"},
        {"game_directory", "."},
        {"assets_root", display(game_dir / "assets")},
        {"assets_index_name", asset_index_id},
        {"natives_directory", display(game_dir / "natives")},
        {"library_directory", display(libraries)},
        {"classpath", class_path},
        {"classpath_separator", ":"},
        {"launcher_name", "kam-launcher"},
        {"launcher_version", std::string(launcher_version())},
        {"quickPlayMultiplayer", quick_play.value_or("")},
        {"resolution_width", std::to_string(opts.width)},
        {"resolution_height", std::to_string(opts.height)},
    };
    // Features switch on rule-guarded arguments: quick play when a host was given, custom
    // resolution when a width is set.
    std::vector<std::string> features;
    if (quick_play) features.emplace_back("is_quick_play_multiplayer");
    if (opts.width != 0) features.emplace_back("has_custom_resolution");

    std::vector<std::string> out;
    // The memory range the game is given whatever the page asks; the page's own is narrower.
    const auto [least, most] = command::opts_ram_range;
    // A ram value outside opts_ram_range is moved to the nearer end; ram 4 inside the range gives
    // "-Xmx4G".
    out.push_back("-Xmx" + std::to_string(std::clamp(opts.ram, least, most)) + "G");
    if (opts.tutorial) out.emplace_back("-Dkarrowmere.tutorial=true");
    if (opts.join) out.push_back("-Dkarrowmere.join=" + *opts.join);
    // JVM options must all come before the main class, since the java launcher passes everything
    // after it to the game; base lists precede loader lists in both groups.
    expand(arguments(base_doc, "jvm"), features, table, out);
    expand(arguments(loader_doc, "jvm"), features, table, out);
    out.push_back(s(loader_doc, "mainClass"));
    expand(arguments(base_doc, "game"), features, table, out);
    expand(arguments(loader_doc, "game"), features, table, out);
    if (opts.fullscreen) out.emplace_back("--fullscreen");
    return out;
}

}  // namespace install
