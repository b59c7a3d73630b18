// One copy per user session: the first copy owns the app identifier's name on the session
// bus; a later copy asks it to focus its window "main" and ends.
#include <gio/gio.h>

#include <cstdio>

#include "platform/app/layer.hpp"
#include "platform/app/single_instance.hpp"

#include <gdk/gdkx.h>  // last: Xlib's macros (Status, None, ...) reach nothing of ours

namespace app {

namespace {

GDBusConnection* bus = nullptr;
std::string owned_name;

// Asks for the input focus and does nothing more: a window hidden while a game runs, or
// minimised, stays so; a focus request cannot take either without showing it.
void request_focus(Window& w) {
    GtkWidget* widget = GTK_WIDGET(w.gtk);
    GdkWindow* g = gtk_widget_get_window(widget);
    if (!g || !gtk_widget_get_mapped(widget) || (gdk_window_get_state(g) & GDK_WINDOW_STATE_ICONIFIED)) return;
    guint32 time = gtk_get_current_event_time();
#ifdef GDK_WINDOWING_X11
    // The time of the last user input, as GTK gives its own focus requests.
    if (time == GDK_CURRENT_TIME && GDK_IS_X11_DISPLAY(gdk_window_get_display(g)))
        time = gdk_x11_display_get_user_time(gdk_window_get_display(g));
#endif
    gdk_window_focus(g, time);
}

std::string object_path(const std::string& identifier) {
    std::string p = "/" + identifier;
    for (auto& c : p)
        if (c == '.') c = '/';
    return p;
}

const char* interface_xml =
    "<node><interface name='%s.Instance'>"
    "<method name='Activate'><arg type='as' name='args' direction='in'/>"
    "<arg type='s' name='cwd' direction='in'/></method>"
    "</interface></node>";

void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
               GDBusMethodInvocation* invocation, gpointer) {
    if (std::string_view(method) == "Activate") {
        // Another copy started: only ask "main" for the focus, if it exists yet.
        post_idle([] {
            if (auto* w = find_window("main")) request_focus(*w);
        });
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable vtable = {on_method, nullptr, nullptr, {}};

}  // namespace

bool claim_single_instance(const std::string& identifier) {
    GError* err = nullptr;
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (!bus) {  // no session bus: run without the guard
        g_clear_error(&err);
        return true;
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    std::string path = object_path(identifier);
    std::string iface = identifier + ".Instance";
    char* xml = g_strdup_printf(interface_xml, identifier.c_str());
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
    g_free(xml);
    if (info) {
        g_dbus_connection_register_object(bus, path.c_str(), info->interfaces[0], &vtable, nullptr, nullptr, nullptr);
        g_dbus_node_info_unref(info);
    }
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", identifier.c_str(), 4u /* DO_NOT_QUEUE */),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &err);
    if (!reply) {  // a bus that will not answer is no guard
        g_clear_error(&err);
        return true;
    }
    guint32 code = 0;
    g_variant_get(reply, "(u)", &code);
    g_variant_unref(reply);
    if (code == 1 || code == 4) {  // primary owner (or already ours)
        owned_name = identifier;
        return true;
    }
    // Another copy runs: hand it our arguments and working directory, then end.
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("as"));
    char* cwd = g_get_current_dir();
    GVariant* r = g_dbus_connection_call_sync(bus, identifier.c_str(), path.c_str(), iface.c_str(), "Activate",
                                              g_variant_new("(ass)", &args, cwd), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                              10000, nullptr, &err);
    g_free(cwd);
    if (r) g_variant_unref(r);
    g_clear_error(&err);
    return false;
}

void release_single_instance() {
    if (!bus || owned_name.empty()) return;
    GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "ReleaseName",
                                              g_variant_new("(s)", owned_name.c_str()), G_VARIANT_TYPE("(u)"),
                                              G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (r) g_variant_unref(r);
    owned_name.clear();
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

}  // namespace app
