// One preparation: the version info document, the quick path or the four steps in order.
#include "install/prepare/prepare.hpp"
#include "shell/command/bridge_names.hpp"

#include <algorithm>

#include "shell/game_folder/game_root.hpp"
#include "platform/runtime/fifo_lock.hpp"
#include "shell/site/site.hpp"

namespace install {
namespace fs = std::filesystem;
namespace {

// Returns the string member `key`, or `fallback` when `doc` is not an object, lacks the key, or
// holds a non-string there.
std::string text_or(const nlohmann::json& doc, const char* key, const char* fallback) {
    if (doc.is_object())
        if (auto it = doc.find(key); it != doc.end() && it->is_string()) return it->get<std::string>();
    return fallback;
}

// Equal as JSON values, numbers by value and by kind: nlohmann's own == takes 1 and 1.0 for
// one value, so a mod list changed only so would still take the quick path.
bool same_value(const nlohmann::json& a, const nlohmann::json& b) {
    // Two numbers match only when both or neither are floating point and nlohmann's == agrees: 1
    // and 1.0 differ, while an unsigned 1 and a signed 1 match.
    if (a.is_number() && b.is_number()) return a.is_number_float() == b.is_number_float() && a == b;
    if (a.type() != b.type()) return false;
    // Arrays compare element by element in order, each pair through this same function.
    if (a.is_array()) return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_value);
    if (a.is_object()) {
        // With equal sizes and unique keys, finding every key of `a` in `b` with a matching value
        // is enough for the two objects to be equal.
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto other = b.find(it.key());
            if (other == b.end() || !same_value(*it, *other)) return false;
        }
        return true;
    }
    return a == b;
}

install::Progress progress_events(app::Handle app) {
    // The handle is copied into the callback, so it stays usable for as long as the progress
    // function is kept.
    return [app = std::move(app)](const std::string& stage, std::uint64_t done, std::uint64_t total, bool downloading) {
        if (!app.emit) return;
        try {
            app.emit(command::event::progress,
                     nlohmann::json{{"stage", stage}, {"done", done}, {"total", total}, {"downloading", downloading}});
        } catch (...) {  // an event that cannot be sent is not the preparation's failure
        }
    };
}

Result<Ready> prepare_in(const Settings& settings, app::Handle& app, Launcher& st, bool quick, const fs::path* root);

}  // namespace
}  // namespace install

Result<Ready> prepare(const Settings& settings, app::Handle& app, Launcher& st, bool quick, FifoPlace place) {
    // The guard is made first, so op_lock is held across finding the root and the whole
    // preparation, and it is released when prepare returns.
    FifoGuard hold(std::move(place));
    auto root = TRY(game_root(app));
    return install::prepare_in(settings, app, st, quick, &root);
}

namespace install {
namespace {

Result<Ready> prepare_in(const Settings& settings, app::Handle& app, Launcher& st, bool quick, const fs::path* root) {
    const auto game = *root / "game";
    auto info = TRY(version_info(settings, st.client));

    const auto base = text_or(info, "minecraft", "1.20.1");
    const auto loader = text_or(info, "forge", "47.4.0");
    // A missing "mods" member leaves null, which sync_mods treats as an empty pack, so files named
    // in the earlier managed list are removed.
    nlohmann::json mods = nullptr;
    if (info.is_object())
        if (auto it = info.find("mods"); it != info.end()) mods = *it;
    // The key records what this run installs; with only "mods" given it reads ["1.20.1", "47.4.0",
    // <mods>].
    const nlohmann::json key = nlohmann::json::array({base, loader, mods});

    // Without `quick` no snapshot is taken, and the full path always runs.
    const auto last = quick ? snapshot(st.ready_key) : std::nullopt;
    // The quick path needs the key to match the last completed preparation, both version documents
    // on disk and a Java binary; any miss falls through to the full path.
    if (last && same_value(*last, key)) {
        auto docs = installed(game, base, loader, mods);
        auto java = find_java(*root / "jre17");
        if (docs && java) return Ready{game, *java, std::move(docs->first), std::move(docs->second), std::move(info)};
    }

    const auto progress = progress_events(app);
    // Java comes first because install_forge takes its path, and the base game comes before the
    // loader.
    auto java = TRY(install_java(settings, st.client, *root, progress));
    auto base_doc = TRY(install_minecraft(settings, st.client, game, base, progress));
    auto loader_doc = TRY(install_forge(settings, st.client, game, base, loader, java, progress));
    TRY(sync_mods(settings, st.client, game, mods, progress));
    progress(command::stage::done, 1, 1, false);

    // The runtime is looked up again in jre17, falling back to the path install_java returned.
    const auto java_path = find_java(*root / "jre17").value_or(java);
    {
        // The key is stored under its mutex only after all four steps have succeeded, so a failed
        // run never opens the quick path for its key.
        std::lock_guard g(st.ready_key.m);
        st.ready_key.value = key;
    }
    return Ready{game, java_path, std::move(base_doc), std::move(loader_doc), std::move(info)};
}

}  // namespace
}  // namespace install
