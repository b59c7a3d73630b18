// The page's `Status` argument, and the activity built from it.
#include "presence/presence.hpp"

namespace discord {

using nlohmann::json;

Result<Status> decode_status(const json& value) {
    Status s;
    TRY(decode(value, s));
    return s;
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
