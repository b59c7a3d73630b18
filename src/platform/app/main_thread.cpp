// Posting work to the GTK main thread.
#include <glib.h>

#include "platform/app/layer.hpp"

namespace app {

Layer& layer() {
    static Layer* l = new Layer();  // lives until _exit
    return *l;
}

bool on_main_thread() {
    return std::this_thread::get_id() == layer().main_thread;
}

// Runs fn on the main thread: at once when called there, otherwise queued in order.
// (g_main_context_invoke would run it on the calling thread whenever nobody owned the
// main context at that moment, e.g. before the event loop starts.)
void post(std::function<void()> fn) {
    if (on_main_thread()) {
        fn();
        return;
    }
    post_idle(std::move(fn));
}

void post_idle(std::function<void()> fn) {
    auto* boxed = new std::function<void()>(std::move(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            (*static_cast<std::function<void()>*>(p))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

}  // namespace app
