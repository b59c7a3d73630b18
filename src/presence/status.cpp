// The page's `Status` argument, and the activity built from it.
#include "presence/presence.hpp"
#include "shell/command/args.hpp"

namespace discord {

using nlohmann::json;

Status status_of(const json& decoded) {
    Status s;
    s.details = decoded["details"].get<std::string>();
    if (decoded["state"].is_string()) s.state = decoded["state"].get<std::string>();
    if (decoded["party"].is_array())
        s.party = std::pair(decoded["party"][0].get<std::int32_t>(), decoded["party"][1].get<std::int32_t>());
    for (const auto& b : decoded["buttons"]) s.buttons.emplace_back(b[0].get<std::string>(), b[1].get<std::string>());
    return s;
}

Result<Status> decode_status(const json& value) {
    auto decoded = command::decode_value("Status", value);
    if (!decoded) return error_of(decoded);
    return status_of(*decoded);
}

json activity(const Status& status, std::int64_t start) {
    json a = {
        {"details", status.details},
        {"timestamps", {{"start", start}}},
        {"assets", {{"large_image", "logo"}}},
    };
    if (status.state) a["state"] = *status.state;
    if (status.party) a["party"] = {{"id", "kam"}, {"size", {status.party->first, status.party->second}}};
    // No buttons: the field is left out rather than sent empty.
    if (!status.buttons.empty()) {
        json list = json::array();
        for (const auto& [label, url] : status.buttons) list.push_back({{"label", label}, {"url", url}});
        a["buttons"] = std::move(list);
    }
    return a;
}

}  // namespace discord
