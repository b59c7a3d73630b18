// The floor of this stack: a bare WebKitGTK window loading an almost empty page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    auto* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(win), "bench reference");
    gtk_window_set_default_size(GTK_WINDOW(win), 1280, 820);
    auto* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(win), view);
    g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(win);
    // One glyph so that its first paint can be seen from outside.
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><p>x</p>", "about:blank");
    gtk_main();
}
