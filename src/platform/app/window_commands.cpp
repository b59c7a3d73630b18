// The window's built-in commands ("plugin:...") that the page may call, under the page
// permissions.
#include "platform/app/layer.hpp"

namespace app {

namespace {

// Serves both listen and unlisten; add picks the id argument's name ("handler" or "eventId"). Ids
// are kept per event name in a set, so listening twice with one id keeps one entry.
Result<nlohmann::json> event_listen(Window& w, const nlohmann::json& args, bool add) {
    auto event = args.find("event");
    if (event == args.end() || !event->is_string())
        return fail("command plugin:event|" + std::string(add ? "listen" : "unlisten") +
                    ": missing required argument \"event\" (a string)");
    auto id = args.find(add ? "handler" : "eventId");
    if (id == args.end() || !id->is_number_integer())
        return fail(std::string("command plugin:event|") + (add ? "listen" : "unlisten") +
                    ": missing required argument \"" + (add ? "handler" : "eventId") + "\" (an integer)");
    auto name = event->get<std::string>();
    auto n = id->get<std::int64_t>();
    if (add) {
        // Listen answers with the id it stored.
        w.listeners[name].insert(n);
        return nlohmann::json(n);
    }
    // Unlisten of an unknown event or id is not an error. An event whose last id goes is dropped
    // from the map.
    if (auto it = w.listeners.find(name); it != w.listeners.end()) {
        it->second.erase(n);
        if (it->second.empty()) w.listeners.erase(it);
    }
    return nullptr;
}

// An absent or null value clears the urgency hint. "critical" and "informational" both set the
// same hint, and any other value fails.
Result<nlohmann::json> user_attention(Window& w, const nlohmann::json& args) {
    auto v = args.find("value");
    if (v == args.end() || v->is_null()) {
        window_attention(w, false);
        return nullptr;
    }
    if (v->is_string() && (*v == "critical" || *v == "informational")) {
        window_attention(w, true);
        return nullptr;
    }
    return fail(
        "command plugin:window|request_user_attention: \"value\" must be \"critical\", "
        "\"informational\" or null");
}

}  // namespace

// The permission check comes before any command. Without a permitted callback every command is
// refused. local is passed through for the callback to weigh.
void window_command(Window& caller, bool local, Call& call) {
    const std::string& id = call.command;
    auto& permitted = layer().options.permitted;
    if (!permitted || !permitted(id, caller.label, local))
        return call.reply(
            fail(id + " not allowed on window \"" + caller.label + "\": the page permissions do not grant it"));
    const auto& a = call.args;
    if (id == "plugin:event|listen") return call.reply(event_listen(caller, a, true));
    if (id == "plugin:event|unlisten") return call.reply(event_listen(caller, a, false));
    if (id == "plugin:window|request_user_attention") return call.reply(user_attention(caller, a));

    // Operations that may end the window answer first.
    static const std::pair<std::string_view, void (*)(Window&)> ops[] = {
        {"plugin:window|show", window_show},
        {"plugin:window|hide", window_hide},
        {"plugin:window|set_focus", window_focus},
        {"plugin:window|minimize", window_minimize},
        {"plugin:window|toggle_maximize", window_toggle_maximize},
        {"plugin:window|internal_toggle_maximize", window_toggle_maximize},
        {"plugin:window|close", window_close},
    };
    // The caller gets its null answer first, and the operation runs later from the idle queue. It
    // finds the window again by a copied label, not by reference, because close or hide may end
    // the Window before or after it runs. If the label is gone by then, nothing happens.
    for (auto& [name, op] : ops) {
        if (id != name) continue;
        call.reply(nlohmann::json(nullptr));
        std::string label = caller.label;
        post_idle([label, op] {
            if (auto* w = find_window(label)) op(*w);
        });
        return;
    }
    // Any plugin command not matched above is refused, even when permitted.
    call.reply(fail("command " + id + " is not implemented"));
}

}  // namespace app
