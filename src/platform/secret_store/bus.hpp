#pragma once
// Calls to the Secret Service that libsecret would otherwise make for us, and its prompts. We
// answer prompts ourselves: every wait ends when the store completes the prompt, leaves the
// bus, or the limit passes (the prompt is then dismissed, not left on the player's screen).
#include <chrono>
#include <string>
#include <vector>

#include <gio/gio.h>

namespace secret_store {

// The running store: its connection and the unique name that answers for it.
struct Bus {
    GDBusConnection* connection = nullptr;  // borrowed from the libsecret service
    std::string owner;
    std::chrono::milliseconds call_limit{};
    std::chrono::milliseconds prompt_limit{};
};

inline constexpr const char* service_path = "/org/freedesktop/secrets";
inline constexpr const char* service_iface = "org.freedesktop.Secret.Service";

// One method call that gives up after `limit`; null with `error` set on failure.
GVariant* call_within(std::chrono::milliseconds limit, const Bus& bus, const std::string& path, const char* iface,
                      const char* method, GVariant* args, const char* reply_type, GError** error);
// The same within the call limit.
GVariant* call(const Bus& bus, const std::string& path, const char* iface, const char* method, GVariant* args,
               const char* reply_type, GError** error);

// How a prompt ended.
enum class Answer { done, dismissed, timed_out, gone, failed };
// Shows the prompt at `prompt_path` ("/" is none: done) and waits for the player's answer.
Answer prompt(const Bus& bus, const std::string& prompt_path);

// The object's "Locked" property; a failure counts as locked.
bool locked(const Bus& bus, const std::string& path, const char* iface);
// Unlocks the objects, through the store's prompt when it shows one.
Answer unlock(const Bus& bus, const std::vector<std::string>& paths);

}  // namespace secret_store
