// slow_store BACKEND_ADDRESS DELAY_MS: a slow Secret Service of the simple kind, which offers
// only plain sessions. Owns the service's name on the session bus and passes every call on to
// the real service on the bus at BACKEND_ADDRESS, each one DELAY_MS late, except that it
// refuses to open a session of any other algorithm (a client then asks again for a plain one);
// the service's signals come back unchanged. Each call is written to standard error.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char* const name = "org.freedesktop.secrets";

GDBusConnection* front = nullptr;
GDBusConnection* back = nullptr;
std::string owner;  // the real service, on the back bus
guint delay_ms = 0;

void answered(GObject*, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<GDBusMessage*>(data);
    GError* error = nullptr;
    GDBusMessage* reply = g_dbus_connection_send_message_with_reply_finish(back, result, &error);
    GDBusMessage* out = nullptr;
    if (reply) {
        out = g_dbus_message_copy(reply, nullptr);
        g_dbus_message_set_reply_serial(out, g_dbus_message_get_serial(call));
        g_dbus_message_set_sender(out, nullptr);
        g_dbus_message_set_destination(out, g_dbus_message_get_sender(call));
        g_object_unref(reply);
    } else {
        out = g_dbus_message_new_method_error_literal(call, "org.freedesktop.DBus.Error.Failed", error->message);
        g_error_free(error);
    }
    g_dbus_connection_send_message(front, out, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    g_object_unref(out);
    g_object_unref(call);
}

bool refused(GDBusMessage* call) {
    if (g_strcmp0(g_dbus_message_get_member(call), "OpenSession") != 0) return false;
    GVariant* body = g_dbus_message_get_body(call);
    const gchar* algorithm = nullptr;
    if (body && g_variant_is_of_type(body, G_VARIANT_TYPE("(sv)"))) g_variant_get_child(body, 0, "&s", &algorithm);
    return g_strcmp0(algorithm, "plain") != 0;
}

gboolean pass_on(gpointer data) {
    auto* call = static_cast<GDBusMessage*>(data);
    if (refused(call)) {
        GDBusMessage* out = g_dbus_message_new_method_error_literal(call, "org.freedesktop.DBus.Error.NotSupported",
                                                                    "plain only");
        g_dbus_connection_send_message(front, out, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
        g_object_unref(out);
        g_object_unref(call);
        return G_SOURCE_REMOVE;
    }
    GDBusMessage* copy = g_dbus_message_copy(call, nullptr);
    g_dbus_message_set_sender(copy, nullptr);
    g_dbus_message_set_destination(copy, owner.c_str());
    // A call may wait for the player (an unlock prompt): no limit of our own.
    g_dbus_connection_send_message_with_reply(back, copy, G_DBUS_SEND_MESSAGE_FLAGS_NONE, G_MAXINT, nullptr, nullptr,
                                              answered, call);
    g_object_unref(copy);
    return G_SOURCE_REMOVE;
}

// Calls to us on the session bus: held, then passed on.
GDBusMessage* from_front(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
    std::fprintf(stderr, "slow_store: %s.%s %s (%u ms)\n", g_dbus_message_get_interface(message),
                 g_dbus_message_get_member(message), g_dbus_message_get_path(message), delay_ms);
    g_timeout_add(delay_ms, pass_on, message);  // the filter's reference goes with it
    return nullptr;
}

// The service's signals (a prompt's completion): sent on to everyone on the session bus.
GDBusMessage* from_back(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_SIGNAL &&
        owner == (g_dbus_message_get_sender(message) ? g_dbus_message_get_sender(message) : "")) {
        GDBusMessage* copy = g_dbus_message_copy(message, nullptr);
        g_dbus_message_set_sender(copy, nullptr);
        g_dbus_message_set_destination(copy, nullptr);
        g_dbus_connection_send_message(front, copy, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
        g_object_unref(copy);
    }
    return message;
}

void ignore(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer) {}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: slow_store BACKEND_ADDRESS DELAY_MS\n");
        return 2;
    }
    delay_ms = static_cast<guint>(std::strtoul(argv[2], nullptr, 10));
    GError* error = nullptr;
    back = g_dbus_connection_new_for_address_sync(
        argv[1],
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!back) {
        std::fprintf(stderr, "slow_store: %s\n", error->message);
        return 1;
    }
    GVariant* found = g_dbus_connection_call_sync(back, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", name),
                                                  G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!found) {
        std::fprintf(stderr, "slow_store: no secret service behind: %s\n", error->message);
        return 1;
    }
    const gchar* unique = nullptr;
    g_variant_get(found, "(&s)", &unique);
    owner = unique;
    g_variant_unref(found);
    // Broadcast signals reach us only with a match rule.
    g_dbus_connection_signal_subscribe(back, owner.c_str(), nullptr, nullptr, nullptr, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, ignore, nullptr, nullptr);
    g_dbus_connection_add_filter(back, from_back, nullptr, nullptr);

    front = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!front) {
        std::fprintf(stderr, "slow_store: %s\n", error->message);
        return 1;
    }
    g_dbus_connection_add_filter(front, from_front, nullptr, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(front, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", name, 4u /* do not queue */),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    guint32 code = 0;
    if (owned) {
        g_variant_get(owned, "(u)", &code);
        g_variant_unref(owned);
    }
    if (code != 1) {
        std::fprintf(stderr, "slow_store: could not own %s\n", name);
        return 1;
    }
    g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
