// The limits every exchange runs under, and the texts of their failures.
#include "platform/http/exchange.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace http {
namespace {

// Formats a duration as seconds with "%g", so 30000 ms reads "30" and 1500 ms reads "1.5"; only
// the failure texts below use it.
std::string seconds_text(std::chrono::milliseconds ms) {
    const double s = static_cast<double>(ms.count()) / 1000.0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

}  // namespace

// Only spaces and tabs are stripped, from both ends, so a view that holds nothing else comes back
// empty.
std::string_view trim(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // Each byte goes to tolower as an unsigned char, so bytes above 127 never reach it as negative
    // values.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::optional<std::pair<std::string, std::string>> header_field(std::string_view line) {
    const auto colon = line.find(':');
    // A colon at the very start would leave an empty name, so that line is no header either. Later
    // colons stay in the value: "Host: a:80" gives "host" and "a:80".
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    return std::pair{lower(line.substr(0, colon)), std::string(trim(line.substr(colon + 1)))};
}

void start_clocks(Exchange& x) {
    // Both clocks start at the same instant, so the first stall and low-speed windows count from
    // here.
    x.last_progress = x.window_start = std::chrono::steady_clock::now();
}

bool within_limits(Exchange& x, curl_off_t dlnow, curl_off_t ulnow) {
    // The cancel flag is checked before the clocks, so a cancelled exchange is reported as
    // cancelled even when it has also stalled.
    if (x.req->cancel && x.req->cancel->load()) {
        x.cancelled = true;
        return false;
    }
    auto now = std::chrono::steady_clock::now();
    // A change in either count is progress. Both counts start at -1, so the first call always
    // records progress.
    if (dlnow != x.last_dl || ulnow != x.last_ul) {
        x.last_dl = dlnow;
        x.last_ul = ulnow;
        x.last_progress = now;
    } else if (now - x.last_progress > x.req->stall_timeout) {
        x.stalled = true;
        return false;
    }
    // Bytes either way over each whole stall window, against the low-speed limit.
    if (x.req->low_speed > 0 && now - x.window_start >= x.req->stall_timeout) {
        const auto window = std::chrono::duration<double>(now - x.window_start).count();
        const curl_off_t moved = dlnow + ulnow;
        if (static_cast<double>(moved - x.window_bytes) < static_cast<double>(x.req->low_speed) * window) {
            x.too_slow = true;
            return false;
        }
        // A window that passed opens the next one at now, from the current total.
        x.window_start = now;
        x.window_bytes = moved;
    }
    return true;
}

std::string failure_text(const Exchange& x, const std::string& url, const std::string& library_text) {
    const Request& req = *x.req;
    // The flags are checked in this order, so only the first one set is reported; curl's own text
    // is used only when none is set.
    if (x.cancelled) return "cancelled (" + url + ")";
    if (x.stalled)
        return "transfer stalled: nothing received for " + seconds_text(req.stall_timeout) + " s (" + url + ")";
    if (x.too_slow)
        return "transfer too slow: under " + std::to_string(req.low_speed) + " bytes per second for " +
               seconds_text(req.stall_timeout) + " s (" + url + ")";
    if (x.stopped) return "transfer stopped (" + url + ")";
    if (x.too_large) return "reply body larger than " + std::to_string(req.max_body) + " bytes (" + url + ")";
    return library_text + " (" + url + ")";
}

}  // namespace http
