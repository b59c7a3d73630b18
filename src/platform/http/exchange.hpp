#pragma once
// One request/response exchange through curl and its limits. Internal to this folder.
#include <curl/curl.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/http/client.hpp"

namespace http {

struct Exchange {
    const Request* req = nullptr;
    const StreamHandlers* handlers = nullptr;  // null: collect into `body`
    bool follow = false;                       // a redirect reply is only read, not delivered
    Response response;
    bool head_done = false;
    bool redirecting = false;
    bool stopped = false;  // a handler asked to stop
    std::chrono::steady_clock::time_point last_progress;
    curl_off_t last_dl = -1, last_ul = -1;
    std::chrono::steady_clock::time_point window_start;  // of the low-speed count
    curl_off_t window_bytes = 0;
    bool stalled = false;
    bool too_slow = false;
    bool cancelled = false;
    bool too_large = false;
};

inline bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string lower(std::string_view s);
std::string_view trim(std::string_view v);  // of spaces and tabs

// A line of a reply head read as a header: the name in lower case, the value trimmed; none
// for a line that is no header.
std::optional<std::pair<std::string, std::string>> header_field(std::string_view line);

// Methods that normally carry a body say "Content-Length: 0" when they have none, or servers
// wait for one.
inline bool carries_body(const std::string& method, const std::optional<std::string>& body) {
    return body || method == "POST" || method == "PUT" || method == "PATCH";
}

// Restarts the stall and low-speed clocks.
void start_clocks(Exchange& x);
// Counts the bytes moved so far against the request's limits and its cancel flag; false when
// the exchange must stop (the flag that says why is set).
bool within_limits(Exchange& x, curl_off_t received, curl_off_t sent);
// The failure's text: a limit's, or `library_text` (curl's), with the URL.
std::string failure_text(const Exchange& x, const std::string& url, const std::string& library_text);

}  // namespace http
