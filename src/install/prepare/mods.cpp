// The mod pack in the game directory's "mods", and the managed mod list beside it.
#include "install/prepare/mods.hpp"
#include "shell/command/bridge_names.hpp"

#include <algorithm>
#include <system_error>

#include "install/downloads/fetch.hpp"
#include "install/downloads/paths.hpp"
#include "install/prepare/json.hpp"
#include "install/downloads/files.hpp"
#include "install/prepare/prepare.hpp"

namespace install {
namespace fs = std::filesystem;
namespace {

std::vector<std::string> read_managed(const fs::path& file) {
    auto list = read_json(file);
    if (!list || !list->is_array()) return {};
    std::vector<std::string> names;
    for (const auto& n : *list) {
        if (!n.is_string()) return {};
        names.push_back(n.get<std::string>());
    }
    return names;
}

}  // namespace

bool mod_file_name_ok(std::string_view name) {
    return name.size() >= 4 && name.ends_with(".jar") && !name.starts_with('.') &&
           name.find_first_of("/:\\") == std::string_view::npos;
}

Result<std::string> mod_url(const Settings& settings, std::string_view url) {
    if (!url.starts_with('/')) return fail("bad mod url " + std::string(url));
    return settings.site_origin + std::string(url);
}

Result<void> sync_mods(const Settings& settings, const http::Client& client, const fs::path& g,
                       const nlohmann::json& mods, const install::Progress& progress) {
    const auto dir = g / "mods";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail(ec.message());

    std::vector<std::string> names;
    std::vector<install::Item> items;
    if (mods.is_array())
        for (const auto& entry : mods) {
            auto name = s(entry, "file");
            // The name rule leaves one plain file name; the shared path check adds the
            // refusal of control characters.
            if (!mod_file_name_ok(name) || !install::safe_relative(name)) return fail("bad mod file name " + name);
            auto url = TRY(mod_url(settings, s(entry, "url")));
            items.push_back({std::move(url), dir / name, s(entry, "sha256")});
            names.push_back(std::move(name));
        }
    TRY(install::fetch_all(client, std::move(items), command::stage::mods, progress));

    const auto managed = dir / ".kam-managed.json";
    // A name read back with a NUL inside would reach the system cut short, naming another
    // file (perhaps the player's own), so it passes the shared path check too.
    for (const auto& old : read_managed(managed))
        if (mod_file_name_ok(old) && install::safe_relative(old) &&
            std::find(names.begin(), names.end(), old) == names.end())
            fs::remove(dir / old, ec);
    return install::write_atomic(managed,
                                 nlohmann::json(names).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace install
