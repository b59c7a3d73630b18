// The limits every exchange runs under, and the texts of their failures.
#include "platform/http/exchange.hpp"

#include <cstdio>

namespace http {
namespace {

std::string seconds_text(std::chrono::milliseconds ms) {
    auto s = ms.count() / 1000.0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

}  // namespace

void start_clocks(Exchange& x) {
    x.last_progress = x.window_start = std::chrono::steady_clock::now();
}

bool within_limits(Exchange& x, curl_off_t dlnow, curl_off_t ulnow) {
    if (x.req->cancel && x.req->cancel->load()) {
        x.cancelled = true;
        return false;
    }
    auto now = std::chrono::steady_clock::now();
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
        x.window_start = now;
        x.window_bytes = moved;
    }
    return true;
}

std::string failure_text(const Exchange& x, const std::string& url, const std::string& library_text) {
    const Request& req = *x.req;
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
