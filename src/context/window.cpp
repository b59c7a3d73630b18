/*
 * Copies each WindowConfig field into the AppWindow the window layer opens, turning the string
 * views into owned strings.
 */
#include "context/context.hpp"

namespace context {

app::AppWindow main_window(const WindowConfig& config) {
    app::AppWindow w;
    w.label = std::string(config.label);
    w.title = std::string(config.title);
    w.page = std::string(config.page);
    w.width = config.width;
    w.height = config.height;
    w.min_width = config.min_width;
    w.min_height = config.min_height;
    w.centered = config.centered;
    w.min_zoom = config.min_zoom;
    w.background = std::string(config.background);
    return w;
}

}  // namespace context
