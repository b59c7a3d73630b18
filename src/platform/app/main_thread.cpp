// Posting work to the GTK main thread.
#include <glib.h>

#include "platform/app/layer.hpp"

namespace app {

Layer& layer() {
    static Layer* l = new Layer();  // lives until _exit
    return *l;
}

bool on_main_thread() { return std::this_thread::get_id() == layer().main_thread; }

void post(std::function<void()> fn) {
    // Inline only on the main thread: g_main_context_invoke would also run it inline on the
    // calling thread whenever that thread can acquire the context (between iterations).
    if (on_main_thread()) return fn();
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
