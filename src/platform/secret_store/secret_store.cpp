// The Secret Service through libsecret's service API (never its password helpers, which may
// pick a file backend). Only a save and a delete ask for an unlock, and only when locked.
#include "platform/secret_store/secret_store.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <libsecret/secret.h>

namespace secret_store {
namespace {

const SecretSchema* schema() {
    static const SecretSchema s = [] {
        SecretSchema x{};
        x.name = "com.karrowmere.launcher.Secret";
        x.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        x.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        x.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return x;
    }();
    return &s;
}

// Cancels the calls made with `cancellable` once `limit` has passed.
struct Deadline {
    GCancellable* cancellable = g_cancellable_new();
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread timer;

    explicit Deadline(std::chrono::milliseconds limit = call_limit) {
        timer = std::thread([this, limit] {
            std::unique_lock l(m);
            if (!cv.wait_for(l, limit, [this] { return done; })) g_cancellable_cancel(cancellable);
        });
    }
    ~Deadline() {
        {
            std::lock_guard l(m);
            done = true;
        }
        cv.notify_all();
        timer.join();
        g_object_unref(cancellable);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
};

struct Attributes {
    GHashTable* table;
    explicit Attributes(const Entry& e) : table(g_hash_table_new(g_str_hash, g_str_equal)) {
        g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(e.service.c_str()));
        g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(e.account.c_str()));
    }
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
};

std::unexpected<Error> failure(GError* error, const Deadline& d) {
    std::string text = g_cancellable_is_cancelled(d.cancellable)
                           ? "the secret store did not answer in time"
                           : (error ? error->message : "the secret store failed");
    if (error) g_error_free(error);
    return fail(std::move(text));
}

Result<SecretService*> service(const Deadline& d) {
    GError* error = nullptr;
    SecretService* s = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, d.cancellable, &error);
    if (!s) return failure(error, d);
    return s;
}

// The matching items without unlocking anything; locked items come back without secrets.
Result<GList*> search(SecretService* s, const Entry& entry, SecretSearchFlags flags, const Deadline& d) {
    Attributes attrs(entry);
    GError* error = nullptr;
    GList* items = secret_service_search_sync(s, schema(), attrs.table, flags, d.cancellable, &error);
    if (error) return failure(error, d);
    return items;
}

void free_items(GList* items) { g_list_free_full(items, g_object_unref); }

// The window thread owns the default main context while its loop runs; it must never block here.
Result<void> off_window_thread() {
    if (g_main_context_is_owner(g_main_context_default()))
        return fail("the secret store is never used from the window thread");
    return {};
}

}  // namespace

Result<void> store(const Entry& entry, const std::string& secret) {
    if (auto ok = off_window_thread(); !ok) return ok;
    Deadline d;
    auto s = service(d);
    if (!s) return std::unexpected(s.error());
    GError* error = nullptr;
    SecretCollection* collection =
        secret_collection_for_alias_sync(*s, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, d.cancellable, &error);
    g_object_unref(*s);
    if (error) return failure(error, d);
    if (!collection) return fail("the secret store has no default keyring");
    // A locked keyring: the store shows its unlock prompt, and the player needs time to answer it.
    const bool locked = secret_collection_get_locked(collection);
    Deadline answer(locked ? prompt_limit : call_limit);
    SecretService* owner = secret_collection_get_service(collection);
    Attributes attrs(entry);
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    gboolean ok = secret_service_store_sync(owner, schema(), attrs.table,
                                            g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection)),
                                            "KaM Launcher sign-in", value, answer.cancellable, &error);
    secret_value_unref(value);
    g_object_unref(collection);
    if (!ok) return failure(error, answer);
    return {};
}

Result<std::optional<std::string>> read(const Entry& entry) {
    if (auto ok = off_window_thread(); !ok) return std::unexpected(ok.error());
    Deadline d;
    auto s = service(d);
    if (!s) return std::unexpected(s.error());
    auto items = search(*s, entry, SECRET_SEARCH_LOAD_SECRETS, d);
    g_object_unref(*s);
    if (!items) return std::unexpected(items.error());
    std::optional<std::string> out;
    for (GList* i = *items; i && !out; i = i->next) {
        SecretValue* value = secret_item_get_secret(SECRET_ITEM(i->data));
        if (!value) continue;  // locked
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        out = std::string(bytes, length);
        secret_value_unref(value);
    }
    free_items(*items);
    return out;
}

Result<Removed> remove(const Entry& entry) {
    if (auto ok = off_window_thread(); !ok) return std::unexpected(ok.error());
    Deadline d;
    auto s = service(d);
    if (!s) return std::unexpected(s.error());
    auto items = search(*s, entry, SECRET_SEARCH_ALL, d);
    if (!items) {
        g_object_unref(*s);
        return std::unexpected(items.error());
    }
    // A locked item cannot be deleted: ask for the unlock (its prompt), since an item left
    // behind would sign the player in again after the next unlock. Then look again: the items'
    // locked flags are not refreshed in place, and the unlock may have come from elsewhere.
    GList* locked = nullptr;
    for (GList* i = *items; i; i = i->next)
        if (secret_item_get_locked(SECRET_ITEM(i->data))) locked = g_list_append(locked, i->data);
    bool timed_out = false;
    if (locked) {
        Deadline answer(prompt_limit);
        GError* error = nullptr;
        secret_service_unlock_sync(*s, locked, answer.cancellable, nullptr, &error);
        if (error) g_error_free(error);
        timed_out = g_cancellable_is_cancelled(answer.cancellable);
        g_list_free(locked);
        free_items(*items);
        Deadline again;
        items = search(*s, entry, SECRET_SEARCH_ALL, again);
        if (!items) {
            g_object_unref(*s);
            return std::unexpected(items.error());
        }
    }
    g_object_unref(*s);
    Deadline del;  // the prompt may have outlasted the first one
    Removed removed;
    for (GList* i = *items; i; i = i->next) {
        SecretItem* item = SECRET_ITEM(i->data);
        if (secret_item_get_locked(item)) {
            ++removed.left;
            removed.why = timed_out ? "the keyring was not unlocked in time" : "the keyring stayed locked";
            continue;
        }
        GError* error = nullptr;
        if (!secret_item_delete_sync(item, del.cancellable, &error)) {
            ++removed.left;
            removed.why = failure(error, del).error().message;
        }
    }
    free_items(*items);
    return removed;
}

}  // namespace secret_store
