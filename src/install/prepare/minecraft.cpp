// The base game: version document, client, libraries, native libraries, assets.
#include <system_error>

#include "install/downloads/fetch.hpp"
#include "shell/command/bridge_names.hpp"
#include "install/downloads/paths.hpp"
#include "install/prepare/json.hpp"
#include "install/downloads/files.hpp"
#include "install/downloads/get.hpp"
#include "install/prepare/prepare.hpp"
#include "install/prepare/rules.hpp"
#include "install/downloads/zip.hpp"

namespace install {
namespace fs = std::filesystem;
namespace {

// Returns member `key` of an object, or a shared static null when `v` is not an object or lacks
// the key, so lookups chain through absent levels without checks.
const nlohmann::json& member(const nlohmann::json& v, const char* key) {
    static const nlohmann::json none;
    if (!v.is_object()) return none;
    auto it = v.find(key);
    return it == v.end() ? none : *it;
}

// Joins a path taken from a document under `folder` only after install::safe_relative accepts it;
// a refusal becomes this function's error.
Result<fs::path> below(const fs::path& folder, const std::string& value) {
    auto rel = TRY(install::safe_relative(value));
    return folder / rel;
}

bool native_name(std::string_view base) {
    return base.ends_with(".so") || base.ends_with(".dll") || base.ends_with(".dylib") || base.ends_with(".jnilib");
}

// Zip entry names separate folders with '/', so the base name is whatever follows the last one:
// "linux/x64/liblwjgl.so" gives "liblwjgl.so".
std::string base_name(const std::string& entry) {
    auto slash = entry.rfind('/');
    return slash == std::string::npos ? entry : entry.substr(slash + 1);
}

// Native libraries land side by side in `natives`; the first of a name stays for good.
Result<void> extract_natives(const fs::path& jar, const fs::path& natives) {
    // Picks an entry whose base name has a native-library suffix, passes the path check and is not
    // yet in `natives`; an entry whose existence check fails is skipped as well.
    auto want = [&](const std::string& name) {
        const auto base = base_name(name);
        if (base.empty() || !native_name(base) || !install::safe_relative(base)) return false;
        std::error_code ec;
        return !fs::exists(natives / base, ec) && !ec;
    };
    auto take = [&](const std::string& name, const std::string& content) -> Result<void> {
        const auto target = natives / base_name(name);
        std::error_code ec;
        if (fs::exists(target, ec)) return {};  // an earlier entry of this jar had the name
        return install::write_atomic(target, content);
    };
    return install::zip_each_file(jar, want, take);
}

}  // namespace

Result<nlohmann::json> install_minecraft(const Settings& settings, const http::Client& client, const fs::path& g,
                                         const std::string& v, const install::Progress& progress) {
    // The manifest lists versions by id; the first entry whose id equals `v` exactly supplies the
    // document's url and sha1.
    auto manifest = TRY(install::get_json(client, settings.MANIFEST_ORIGIN + "/mc/game/version_manifest_v2.json"));
    const nlohmann::json* entry = nullptr;
    if (const auto& versions = member(manifest, "versions"); versions.is_array())
        for (const auto& e : versions)
            if (const auto& id = member(e, "id"); id.is_string() && id.get_ref<const std::string&>() == v) {
                entry = &e;
                break;
            }
    if (!entry) return fail("unknown Minecraft version " + v);

    // The version folder is named after `v`, so `v` goes through the same path check as paths read
    // from documents.
    auto vdir = TRY(below(g / "versions", v));
    const auto doc_path = vdir / (v + ".json");
    TRY(install::fetch(client, s(*entry, "url"), doc_path, s(*entry, "sha1")));
    // The document is read back from disk after the fetch, so read_json's depth limit applies to
    // it.
    auto doc = TRY(read_json(doc_path));

    const auto libraries = g / "libraries";
    const auto& client_dl = member(member(doc, "downloads"), "client");
    std::vector<install::Item> items;
    // The client jar and every selected library artifact go into one batch under the libraries
    // stage; a library without an artifact object is skipped.
    items.push_back({s(client_dl, "url"), vdir / (v + ".jar"), s(client_dl, "sha1")});
    const auto selected = libs(doc);
    for (const auto* lib : selected) {
        const auto& art = member(member(*lib, "downloads"), "artifact");
        if (!art.is_object()) continue;
        auto target = TRY(below(libraries, s(art, "path")));
        items.push_back({s(art, "url"), target, s(art, "sha1")});
    }
    // This fetch has to come before the extraction below, which opens the same jars from disk.
    TRY(install::fetch_all(client, std::move(items), command::stage::libraries, progress));

    const auto natives = g / "natives";
    std::error_code ec;
    fs::create_directories(natives, ec);
    if (ec) return fail(ec.message());
    for (const auto* lib : selected) {
        // Only libraries whose name contains ":natives-" are unpacked, all of them into one shared
        // folder.
        if (s(*lib, "name").find(":natives-") == std::string::npos) continue;
        const auto& art = member(member(*lib, "downloads"), "artifact");
        auto jar = TRY(below(libraries, s(art, "path")));
        TRY(extract_natives(jar, natives));
    }

    const auto& index_ref = member(doc, "assetIndex");
    // The index is stored as <id>.json under assets/indexes: an id "5" gives indexes/5.json.
    auto index_path = TRY(below(g / "assets" / "indexes", s(index_ref, "id") + ".json"));
    TRY(install::fetch(client, s(index_ref, "url"), index_path, s(index_ref, "sha1")));
    auto index = TRY(read_json(index_path));

    const auto objects_dir = g / "assets" / "objects";
    // `items` was moved into fetch_all; clearing it puts the vector back into a known empty state
    // before reuse.
    items.clear();
    if (const auto& objects = member(index, "objects"); objects.is_object())
        for (const auto& [name, object] : objects.items()) {
            const auto h = s(object, "hash");
            // Objects are stored with the first two characters of their hash as a subfolder, so a
            // shorter hash cannot be placed and fails the whole step.
            if (h.size() < 2) return fail("bad asset hash for " + name);
            auto target = TRY(below(objects_dir, h.substr(0, 2) + "/" + h));
            // A hash "ab12..." gives objects/ab/ab12... and the URL ASSET_ORIGIN/ab/ab12...; the
            // hash itself is the expected checksum.
            items.push_back({settings.ASSET_ORIGIN + "/" + h.substr(0, 2) + "/" + h, target, h});
        }
    TRY(install::fetch_all(client, std::move(items), command::stage::assets, progress));
    // Only the version document is returned; the asset index is used solely to fill the objects
    // folder.
    return doc;
}

}  // namespace install
