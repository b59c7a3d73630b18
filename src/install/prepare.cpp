// One preparation: the version info document, the quick path or the four steps in order.
#include "install/prepare.hpp"

#include "shell/game_root.hpp"
#include "shell/site.hpp"

namespace install {
namespace fs = std::filesystem;
namespace {

// Gives the fallback unless doc is an object whose key holds a string; for example, {"forge": 47}
// yields the fallback.
std::string text_or(const nlohmann::json& doc, const char* key, const char* fallback) {
    if (doc.is_object())
        if (auto it = doc.find(key); it != doc.end() && it->is_string()) return it->get<std::string>();
    return fallback;
}

// The handle is moved into the callback; events are dropped when the handle has no emit function.
Progress progress_events(app::Handle app) {
    return [app = std::move(app)](const std::string& stage, std::uint64_t done, std::uint64_t total,
                                  bool downloading) {
        if (!app.emit) return;
        app.emit("progress", nlohmann::json{{"stage", stage},
                                            {"done", done},
                                            {"total", total},
                                            {"downloading", downloading}});
    };
}

}  // namespace

Result<Ready> prepare(const Settings& settings, app::Handle& app, Launcher& st, bool quick) {
    // The guard is held until return, so preparations through this function run one at a time.
    FifoGuard hold(st.op_lock);
    auto root = game_root(app);
    if (!root) return std::unexpected(root.error());
    const auto game = *root / "game";
    auto info = version_info(settings, st.client);
    if (!info) return std::unexpected(info.error());

    const auto base = text_or(*info, "minecraft", "1.20.1");
    const auto loader = text_or(*info, "forge", "47.4.0");
    nlohmann::json mods = nullptr;
    if (info->is_object())
        if (auto it = info->find("mods"); it != info->end()) mods = *it;
    // The ready key combines base version, loader version and the mods value; a change in any of
    // them makes the quick check below fail.
    const nlohmann::json key = nlohmann::json::array({base, loader, mods});

    // The quick path needs the key recorded by the last full run plus the documents, files and
    // Java still found; if any of these is missing, the code falls through to all four steps.
    if (quick && snapshot(st.ready_key) == key) {
        auto docs = installed(game, base, loader, mods);
        auto java = find_java(*root / "jre17");
        if (docs && java)
            return Ready{game, *java, std::move(docs->first), std::move(docs->second), std::move(*info)};
    }

    const auto progress = progress_events(app);
    auto java = install_java(settings, st.client, *root, progress);
    if (!java) return std::unexpected(java.error());
    auto base_doc = install_minecraft(settings, st.client, game, base, progress);
    if (!base_doc) return std::unexpected(base_doc.error());
    auto loader_doc = install_forge(settings, st.client, game, base, loader, *java, progress);
    if (!loader_doc) return std::unexpected(loader_doc.error());
    if (auto m = sync_mods(settings, st.client, game, mods, progress); !m)
        return std::unexpected(m.error());
    progress("done", 1, 1, false);

    // Prefers the runtime found under jre17, falling back to the path install_java returned.
    const auto java_path = find_java(*root / "jre17").value_or(*java);
    {
        // The key is recorded only after every step succeeded, so a failed run leaves the earlier
        // key in place.
        std::lock_guard g(st.ready_key.m);
        st.ready_key.value = key;
    }
    return Ready{game, java_path, std::move(*base_doc), std::move(*loader_doc), std::move(*info)};
}

}  // namespace install
