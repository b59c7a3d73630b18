// The Secret Service through libsecret's service API (never its password helpers, which may
// pick a file backend) for the connection and the session; the other calls are ours (bus.cpp),
// each with its own time limit, so that each one ends when we say.
#define SECRET_API_SUBJECT_TO_CHANGE
#include "platform/secret_store/secret_store.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <libsecret/secret.h>

#include "platform/secret_store/bus.hpp"

namespace secret_store {
namespace {

const char* const schema_name = "com.karrowmere.launcher.Secret";

// The entry's attributes, as the store matches them.
void add_attributes(GVariantBuilder* b, const Entry& e) {
    g_variant_builder_add(b, "{ss}", "service", e.service.c_str());
    g_variant_builder_add(b, "{ss}", "account", e.account.c_str());
}

// Cancels the libsecret calls made with `cancellable` once the store has left a call
// unanswered for `limit`. One libsecret call may be several calls to the store (opening it is
// GetAll, then OpenSession, and OpenSession again for a plain session when the store refuses
// an encrypted one), so each answer of the store starts the next call's limit afresh: a slow
// store works as long as it answers every call in time.
struct Deadline {
    struct Clock {
        std::mutex m;
        std::condition_variable cv;
        std::chrono::milliseconds limit;
        std::chrono::steady_clock::time_point until;
        bool done = false;
        explicit Clock(std::chrono::milliseconds limit)
            : limit(limit), until(std::chrono::steady_clock::now() + limit) {}
        void answered() {
            {
                std::lock_guard l(m);
                until = std::chrono::steady_clock::now() + limit;
            }
            cv.notify_all();
        }
    };
    // Shared with the bus filter, which may still run for a moment after it is removed.
    std::shared_ptr<Clock> clock;
    GCancellable* cancellable = g_cancellable_new();
    GDBusConnection* bus = nullptr;
    guint filter = 0;
    std::thread timer;

    explicit Deadline(std::chrono::milliseconds limit) : clock(std::make_shared<Clock>(limit)) {
        timer = std::thread([c = clock, cancel = static_cast<GCancellable*>(g_object_ref(cancellable))] {
            std::unique_lock l(c->m);
            while (!c->done) {
                const auto until = c->until;
                if (!c->cv.wait_until(l, until, [&] { return c->done || c->until != until; })) {
                    g_cancellable_cancel(cancel);
                    break;
                }
            }
            l.unlock();
            g_object_unref(cancel);
        });
        // libsecret talks to the store on the shared session bus connection; its answers come
        // in there. The bus's own answers (a name's owner, a service start) are not the store's.
        bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, nullptr);
        if (bus)
            filter = g_dbus_connection_add_filter(bus, on_message, new std::shared_ptr<Clock>(clock),
                                                  [](gpointer p) { delete static_cast<std::shared_ptr<Clock>*>(p); });
    }
    ~Deadline() {
        if (bus) {
            g_dbus_connection_remove_filter(bus, filter);
            g_object_unref(bus);
        }
        {
            std::lock_guard l(clock->m);
            clock->done = true;
        }
        clock->cv.notify_all();
        timer.join();
        g_object_unref(cancellable);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    static GDBusMessage* on_message(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
        const auto type = g_dbus_message_get_message_type(message);
        if (incoming && (type == G_DBUS_MESSAGE_TYPE_METHOD_RETURN || type == G_DBUS_MESSAGE_TYPE_ERROR) &&
            g_strcmp0(g_dbus_message_get_sender(message), "org.freedesktop.DBus") != 0)
            (*static_cast<std::shared_ptr<Clock>*>(data))->answered();
        return message;
    }
};

std::unexpected<Error> failure(GError* error, const Deadline* d) {
    // A reply of the store itself carries its error's bus name in front; the words are after it.
    if (error && g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
    const bool late = (d && g_cancellable_is_cancelled(d->cancellable)) ||
                      (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT));
    std::string text = late ? "the secret store did not answer in time"
                            : (error ? error->message : "the secret store failed");
    if (error) g_error_free(error);
    return fail(std::move(text));
}

// The window thread owns the default main context while its loop runs; it must never block here.
Result<void> off_window_thread() {
    if (g_main_context_is_owner(g_main_context_default()))
        return fail("the secret store is never used from the window thread");
    return {};
}

// The service with an open session, and the bus it answers on.
struct Store {
    SecretService* service = nullptr;
    Bus bus;
    ~Store() {
        if (service) g_object_unref(service);
    }
    Store() = default;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
};

Result<void> open(Store& st, const Limits& limits) {
    Deadline d(limits.call);
    GError* error = nullptr;
    st.service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, d.cancellable, &error);
    if (!st.service) return failure(error, &d);
    st.bus.connection = g_dbus_proxy_get_connection(G_DBUS_PROXY(st.service));
    gchar* owner = g_dbus_proxy_get_name_owner(G_DBUS_PROXY(st.service));
    if (!owner) return fail("the secret store is not running");
    st.bus.owner = owner;
    g_free(owner);
    st.bus.call_limit = limits.call;
    st.bus.prompt_limit = limits.prompt;
    return {};
}

struct Found {
    std::vector<std::string> unlocked, locked;
};

std::vector<std::string> paths_of(gchar** paths) {
    std::vector<std::string> out;
    for (gchar** p = paths; p && *p; ++p) out.emplace_back(*p);
    g_strfreev(paths);
    return out;
}

const char* const collection_iface = "org.freedesktop.Secret.Collection";

// Whether the store says one of its keyrings is locked.
bool some_keyring_locked(const Store& st) {
    GVariant* paths = g_dbus_proxy_get_cached_property(G_DBUS_PROXY(st.service), "Collections");
    if (!paths) return false;
    bool out = false;
    if (g_variant_is_of_type(paths, G_VARIANT_TYPE("ao"))) {
        GVariantIter it;
        g_variant_iter_init(&it, paths);
        const gchar* path = nullptr;
        while (!out && g_variant_iter_next(&it, "&o", &path)) {
            GVariant* r = call(st.bus, path, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", collection_iface, "Locked"), "(v)", nullptr);
            if (!r) continue;
            GVariant* value = nullptr;
            g_variant_get(r, "(v)", &value);
            out = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
            g_variant_unref(value);
            g_variant_unref(r);
        }
    }
    g_variant_unref(paths);
    return out;
}

// The matching items' paths, without unlocking anything. A store may answer a search only
// once the player is done with its own dialog to open a locked keyring (KeePassXC asks for its
// database's password there): the search then waits for the player as long as a prompt does,
// rather than leave for the sign-in screen with that dialog still up. The call carries that
// limit itself; the bus library's own default for a call would end it first.
Result<Found> search(const Store& st, const Entry& entry) {
    GVariantBuilder attrs;
    g_variant_builder_init(&attrs, G_VARIANT_TYPE("a{ss}"));
    add_attributes(&attrs, entry);
    GError* error = nullptr;
    GVariant* r = call_within(some_keyring_locked(st) ? st.bus.prompt_limit : st.bus.call_limit, st.bus, service_path,
                              service_iface, "SearchItems", g_variant_new("(@a{ss})", g_variant_builder_end(&attrs)),
                              "(aoao)", &error);
    if (!r) return failure(error, nullptr);
    gchar** unlocked = nullptr;
    gchar** locked = nullptr;
    g_variant_get(r, "(^ao^ao)", &unlocked, &locked);
    g_variant_unref(r);
    return Found{paths_of(unlocked), paths_of(locked)};
}

// The item's secret; none when the store keeps it from us (still locked).
Result<std::optional<std::string>> secret_of(const Store& st, const std::string& item) {
    const gchar* items[] = {item.c_str(), nullptr};
    GError* error = nullptr;
    GVariant* r = call(
        st.bus, service_path, service_iface, "GetSecrets",
        g_variant_new("(^ao@o)", items, g_variant_new_object_path(secret_service_get_session_dbus_path(st.service))),
        "(a{o(oayays)})", &error);
    if (!r) return failure(error, nullptr);
    GVariant* all = g_variant_get_child_value(r, 0);
    GVariant* encoded = g_variant_lookup_value(all, item.c_str(), G_VARIANT_TYPE("(oayays)"));
    std::optional<std::string> out;
    if (encoded) {
        if (SecretValue* value = secret_service_decode_dbus_secret(st.service, encoded)) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            out = std::string(bytes, length);
            secret_value_unref(value);
        }
        g_variant_unref(encoded);
    }
    g_variant_unref(all);
    g_variant_unref(r);
    return out;
}

std::string collection_of(const std::string& item) {
    return item.substr(0, item.rfind('/'));
}

// Why a keyring stayed locked after its unlock prompt.
std::string unlock_why(Answer a) {
    if (a == Answer::timed_out) return "the keyring was not unlocked in time";
    if (a == Answer::gone) return "the secret store closed before the keyring was unlocked";
    return "the keyring stayed locked";
}
// Why the store's own prompt (an access or delete confirmation) did not let the call through.
std::string prompt_why(Answer a) {
    if (a == Answer::timed_out) return "the secret store's prompt was not answered in time";
    if (a == Answer::gone) return "the secret store closed before its prompt was answered";
    return "the secret store's prompt was refused";
}

// Creates or replaces the entry's item in `collection`; the store may confirm it in a prompt.
Result<Answer> create_item(const Store& st, const std::string& collection, const Entry& entry,
                           const std::string& secret) {
    GVariantBuilder attrs;
    g_variant_builder_init(&attrs, G_VARIANT_TYPE("a{ss}"));
    add_attributes(&attrs, entry);
    g_variant_builder_add(&attrs, "{ss}", "xdg:schema", schema_name);
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&props, "{sv}", "org.freedesktop.Secret.Item.Label",
                          g_variant_new_string("KaM Launcher sign-in"));
    g_variant_builder_add(&props, "{sv}", "org.freedesktop.Secret.Item.Attributes", g_variant_builder_end(&attrs));
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GVariant* encoded = secret_service_encode_dbus_secret(st.service, value);
    secret_value_unref(value);
    if (!encoded) return fail("the secret store could not take the secret");
    GError* error = nullptr;
    GVariant* r = call(st.bus, collection, collection_iface, "CreateItem",
                       g_variant_new("(@a{sv}@(oayays)b)", g_variant_builder_end(&props), encoded, TRUE), "(oo)",
                       &error);
    if (!r) return failure(error, nullptr);
    const gchar *item = nullptr, *prompt_path = nullptr;
    g_variant_get(r, "(&o&o)", &item, &prompt_path);
    std::string path = prompt_path;
    g_variant_unref(r);
    return prompt(st.bus, path);
}

}  // namespace

Result<void> store(const Entry& entry, const std::string& secret, const Limits& limits) {
    TRY(off_window_thread());
    Store st;
    TRY(open(st, limits));
    GError* error = nullptr;
    GVariant* alias = call(st.bus, service_path, service_iface, "ReadAlias", g_variant_new("(s)", "default"), "(o)",
                           &error);
    if (!alias) return failure(error, nullptr);
    const gchar* found = nullptr;
    g_variant_get(alias, "(&o)", &found);
    const std::string collection = found;
    g_variant_unref(alias);
    if (collection == "/") return fail("the secret store has no default keyring");
    // A locked keyring: the store shows its unlock prompt, and the player needs time to answer
    // it. A keyring that stays locked refuses the item in the store's own words.
    if (locked(st.bus, collection, collection_iface)) (void)unlock(st.bus, {collection});
    auto created = TRY(create_item(st, collection, entry, secret));
    if (created != Answer::done) return fail(prompt_why(created));
    return {};
}

Result<std::optional<std::string>> read(const Entry& entry, const Limits& limits) {
    TRY(off_window_thread());
    Store st;
    TRY(open(st, limits));
    auto found = TRY(search(st, entry));
    for (const auto& item : found.unlocked) {
        auto secret = secret_of(st, item);
        if (!secret || *secret) return secret;
    }
    // An item the store keeps locked in an open keyring needs the player's leave (an access
    // confirmation): ask once. A locked keyring stays locked.
    for (const auto& item : found.locked) {
        if (locked(st.bus, collection_of(item), collection_iface)) continue;
        (void)unlock(st.bus, {item});
        if (locked(st.bus, item, "org.freedesktop.Secret.Item")) return std::nullopt;  // refused or unanswered
        return secret_of(st, item);
    }
    return std::nullopt;
}

Result<Removed> remove(const Entry& entry, const Limits& limits) {
    TRY(off_window_thread());
    Store st;
    TRY(open(st, limits));
    auto found = TRY(search(st, entry));
    // A locked item cannot be deleted: ask for the unlock (its prompt), since an item left
    // behind would sign the player in again after the next unlock. Then look again: the unlock
    // may have come from elsewhere, or opened only some.
    Answer opened = Answer::done;
    if (!found.locked.empty()) {
        opened = unlock(st.bus, found.locked);
        // Unanswered, or the store left the bus: the items stay, and the store is not asked again.
        if (opened == Answer::gone || opened == Answer::timed_out)
            return Removed{found.locked.size() + found.unlocked.size(), unlock_why(opened)};
        found = TRY(search(st, entry));
    }
    Removed removed;
    if (!found.locked.empty()) {
        removed.left += found.locked.size();
        removed.why = unlock_why(opened == Answer::done ? Answer::failed : opened);
    }
    for (const auto& item : found.unlocked) {
        GError* error = nullptr;
        GVariant* r = call(st.bus, item, "org.freedesktop.Secret.Item", "Delete", nullptr, "(o)", &error);
        if (!r) {
            ++removed.left;
            removed.why = failure(error, nullptr).error().message;
            continue;
        }
        const gchar* prompt_path = nullptr;
        g_variant_get(r, "(&o)", &prompt_path);
        std::string path = prompt_path;
        g_variant_unref(r);
        // The store may ask the player to confirm the delete.
        if (auto confirmed = prompt(st.bus, path); confirmed != Answer::done) {
            ++removed.left;
            removed.why = prompt_why(confirmed);
        }
    }
    return removed;
}

}  // namespace secret_store
