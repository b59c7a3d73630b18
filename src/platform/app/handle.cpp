// The app::Handle of the real window layer.
#include "platform/app/events.hpp"
#include "platform/app/folder_picker.hpp"
#include "platform/app/layer.hpp"
#include "platform/app/paths.hpp"
#include "platform/app/restart.hpp"

namespace app {

Result<void> create_window_on_main(WindowSpec spec);

Handle make_handle() {
    Handle h;
    h.emit = [](const std::string& event, const nlohmann::json& payload) { emit(event, payload); };
    h.data_dir = []() -> Result<std::filesystem::path> {
        const std::string& id = layer().options.identifier;
        // An empty identifier would make the data directory the bare desktop data folder itself,
        // so it fails before asking for a path.
        if (id.empty()) return fail("unknown path: the app identifier is not set");
        auto dir = user_data_dir(id);
        // user_data_dir gives an empty path when no absolute home directory is known.
        if (dir.empty()) return fail("unknown path");
        return dir;
    };
    h.restart = [] { return restart(); };
    h.pick_folder = [] { return pick_folder(); };
    h.create_window = [](WindowSpec spec) -> Result<void> {
        // Blocks the calling thread until the main thread has created the window, then returns
        // that result.
        return on_main([spec = std::move(spec)]() mutable { return create_window_on_main(std::move(spec)); });
    };
    h.destroy_window = [](const std::string& label) {
        // Deferred with post_idle rather than on_main, so the call returns at once; a window
        // already gone when the task runs is skipped.
        post_idle([label] {
            if (auto* w = find_window(label)) window_destroy(*w);
        });
    };
    h.has_window = [](const std::string& label) { return on_main([label] { return find_window(label) != nullptr; }); };
    h.executable_path = [] { return executable_path(); };
    return h;
}

}  // namespace app
