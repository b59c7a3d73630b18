// The floor of this stack: a bare WebKitGTK window loading an almost empty page.
// With --automation it lets WebKitWebDriver drive it the way the test variant of the program
// does, so both can be timed through the same driver.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

namespace {

WebKitWebView* session_view(WebKitAutomationSession*, gpointer view) {
    return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
    g_signal_connect(session, "create-web-view", G_CALLBACK(session_view), view);
}

}  // namespace

int main(int argc, char** argv) {
    bool automation = false;
    for (int i = 1; i < argc; ++i) automation = automation || std::strcmp(argv[i], "--automation") == 0;
    gtk_init(&argc, &argv);
    auto* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(win), "bench reference");
    gtk_window_set_default_size(GTK_WINDOW(win), 1280, 820);
    auto* context = webkit_web_context_get_default();
    auto* view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation", automation, nullptr));
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
    }
    gtk_container_add(GTK_CONTAINER(win), view);
    g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    // The driver closes the view when its session ends.
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), win);
    gtk_widget_show_all(win);
    // One glyph so that its first paint can be seen from outside.
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><p>x</p>", "about:blank");
    gtk_main();
}
