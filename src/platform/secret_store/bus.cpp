/*
 * Makes Secret Service calls on a borrowed connection with explicit timeouts and runs prompts to
 * an end. prompt pushes a private main context as thread default, subscribes to the prompt's
 * Completed signal and to NameOwnerChanged for the store's owner, calls Prompt, then iterates that
 * context until completion, loss of the owner, a failed call or its timer. Every callback writes
 * into one Wait record on prompt's stack; locked and unlock build on call and prompt.
 */
#include "platform/secret_store/bus.hpp"

namespace secret_store {
namespace {

// Written only by callbacks run from prompt's own context on this thread; released counts the
// subscriptions whose user data was let go, so the stack record is not left while either still
// refers to it.
struct Wait {
    bool completed = false;
    bool dismissed = false;
    bool gone = false;
    bool timed_out = false;
    int released = 0;
};

void on_completed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                  gpointer user) {
    auto* w = static_cast<Wait*>(user);
    // Starts as dismissed, so a Completed signal whose parameters are not (bv) counts as
    // dismissed.
    gboolean dismissed = TRUE;
    if (g_variant_is_of_type(params, G_VARIANT_TYPE("(bv)"))) {
        GVariant* result = nullptr;
        g_variant_get(params, "(bv)", &dismissed, &result);
        g_variant_unref(result);
    }
    w->completed = true;
    w->dismissed = dismissed;
}

void on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                      gpointer user) {
    const gchar *name = nullptr, *before = nullptr, *now = nullptr;
    g_variant_get(params, "(&s&s&s)", &name, &before, &now);
    // An empty new owner means the name was released.
    if (!*now) static_cast<Wait*>(user)->gone = true;
}

gboolean on_timeout(gpointer user) {
    static_cast<Wait*>(user)->timed_out = true;
    return G_SOURCE_REMOVE;
}

void on_released(gpointer user) {
    ++static_cast<Wait*>(user)->released;
}

}  // namespace

GVariant* call_within(std::chrono::milliseconds limit, const Bus& bus, const std::string& path, const char* iface,
                      const char* method, GVariant* args, const char* reply_type, GError** error) {
    // NO_AUTO_START keeps the call from launching a store that is not running; the timeout is the
    // limit in milliseconds.
    return g_dbus_connection_call_sync(bus.connection, bus.owner.c_str(), path.c_str(), iface, method, args,
                                       reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                       G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<int>(limit.count()), nullptr,
                                       error);
}

GVariant* call(const Bus& bus, const std::string& path, const char* iface, const char* method, GVariant* args,
               const char* reply_type, GError** error) {
    return call_within(bus.call_limit, bus, path, iface, method, args, reply_type, error);
}

Answer prompt(const Bus& bus, const std::string& prompt_path) {
    if (prompt_path == "/") return Answer::done;
    // Signals go to the thread-default context at subscription: ours alone, iterated here.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    Wait w;
    // Filtered to the store's unique name and this prompt's object path, so Completed from another
    // prompt is ignored.
    const guint completed = g_dbus_connection_signal_subscribe(
        bus.connection, bus.owner.c_str(), "org.freedesktop.Secret.Prompt", "Completed", prompt_path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_completed, &w, on_released);
    // The store leaving the bus ends the wait: nobody is left to complete the prompt.
    const guint left = g_dbus_connection_signal_subscribe(
        bus.connection, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
        bus.owner.c_str(), G_DBUS_SIGNAL_FLAGS_NONE, on_owner_changed, &w, on_released);

    GError* error = nullptr;
    GVariant* shown = call(bus, prompt_path, "org.freedesktop.Secret.Prompt", "Prompt", g_variant_new("(s)", ""),
                           nullptr, &error);
    // A failed Prompt call ends the wait at once; an unknown service or a name with no owner also
    // marks the store as gone.
    bool failed = !shown;
    if (shown) g_variant_unref(shown);
    if (error) {
        if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
            g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))
            w.gone = true;
        g_error_free(error);
    }
    // Created after Prompt returns, so the prompt limit counts from then.
    GSource* timer = g_timeout_source_new(static_cast<guint>(bus.prompt_limit.count()));
    g_source_set_callback(timer, on_timeout, &w, nullptr);
    g_source_attach(timer, context);
    while (!failed && !w.completed && !w.gone && !w.timed_out) g_main_context_iteration(context, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);

    if (!w.completed && !w.gone && !failed) {
        // Take the prompt off the player's screen; its answer no longer counts.
        if (GVariant* r = call(bus, prompt_path, "org.freedesktop.Secret.Prompt", "Dismiss", nullptr, nullptr, nullptr))
            g_variant_unref(r);
    }
    g_dbus_connection_signal_unsubscribe(bus.connection, completed);
    g_dbus_connection_signal_unsubscribe(bus.connection, left);
    // Queued signal deliveries hold `w` until the subscriptions let go of it.
    while (w.released < 2) g_main_context_iteration(context, TRUE);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);

    // Completion outranks gone and timeout when several were seen; the order of these checks sets
    // that priority.
    if (w.completed) return w.dismissed ? Answer::dismissed : Answer::done;
    if (w.gone) return Answer::gone;
    if (w.timed_out) return Answer::timed_out;
    return Answer::failed;
}

bool locked(const Bus& bus, const std::string& path, const char* iface) {
    GVariant* r = call(bus, path, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", iface, "Locked"),
                       "(v)", nullptr);
    if (!r) return true;
    GVariant* value = nullptr;
    g_variant_get(r, "(v)", &value);
    // A value that is not a boolean counts as locked too.
    const bool out = !g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) || g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(r);
    return out;
}

Answer unlock(const Bus& bus, const std::vector<std::string>& paths) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("ao"));
    for (const auto& p : paths) g_variant_builder_add(&list, "o", p.c_str());
    // Unlock answers the objects it opened at once plus a prompt path; only the prompt's answer is
    // returned, and the unlocked list is discarded.
    GVariant* r = call(bus, service_path, service_iface, "Unlock", g_variant_new("(ao)", &list), "(aoo)", nullptr);
    if (!r) return Answer::failed;
    GVariant* unlocked = nullptr;
    const gchar* prompt_path = nullptr;
    g_variant_get(r, "(@ao&o)", &unlocked, &prompt_path);
    // Copied before r is released, since the &o format leaves prompt_path pointing into r.
    std::string path = prompt_path;
    g_variant_unref(unlocked);
    g_variant_unref(r);
    return prompt(bus, path);
}

}  // namespace secret_store
