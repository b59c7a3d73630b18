#pragma once
// The window layer over GTK 3 + WebKitGTK: what start-up and the tests drive. Product code
// reaches it only through app::Handle. Functions here run on the main thread unless marked.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/core/error.hpp"
#include "platform/app/handle.hpp"

namespace app {

inline constexpr std::string_view app_origin = "kam://localhost";
inline constexpr std::string_view bridge_origin = "ipc://localhost";

// Answers one call of the page. Copies share one answer: the first call wins, later ones are
// ignored, and a call dropped unanswered answers "the command ended without an answer".
// Any thread may answer; the page gets it on the main thread.
struct ReplyState;
struct Reply {
    std::shared_ptr<ReplyState> state;
    void operator()(Result<nlohmann::json> answer) const;
};
// A reply that hands its one answer to `sink` (on the answering thread).
Reply make_reply(std::function<void(Result<nlohmann::json>)> sink);

// What a path of the app origin serves (the program's embedded files, see `serve` below).
struct Served {
    std::string bytes;  // decompressed
    std::string content_type;
    bool html = false;  // send the page policy with it
};

struct Call {
    std::string command;
    nlohmann::json args;  // always an object
    Reply reply;
};

struct Options {
    std::string identifier;  // single-instance key and per-user folder name
    // Looks a path of the app origin up ("/index.html").
    std::function<std::optional<Served>(std::string_view path)> serve;
    std::string content_security_policy;  // sent on every HTML document
    // The page permissions of the window's built-in commands.
    std::function<bool(std::string_view command, std::string_view label, bool local)> permitted;
    // The program's own commands; returns false for a name it does not know.
    std::function<bool(Call& call)> dispatch;
    bool automation = false;  // let WebDriver drive the main view (test builds only)
    std::string ca_file;      // an extra CA the web views trust too; empty: the system store only
};

// Sets GTK up and the app context with its schemes; fails without a display.
Result<void> init(Options options);

struct AppWindow {
    std::string label;
    std::string title;
    std::string page = "index.html";  // path under the app origin
    int width = 0, height = 0, min_width = 0, min_height = 0;
    bool centered = false;
    // Below 1: on a work area smaller than width x height the window opens at the work area
    // and the page is zoomed to fit, down to this scale.
    double min_zoom = 1.0;
    std::string background = {};  // "#rrggbb" of the window and view until the page paints; empty: none
};
// A window showing an app page, with the bridge and the transport script.
Result<void> open_app_window(const AppWindow& spec);

// Runs the event loop until the last window is gone.
void run_loop();

// The handle product code uses; every member may be called from any thread.
Handle make_handle();

// Single instance on the session bus. True: this copy runs on (first copy, or no bus).
// False: another copy runs and was asked to focus its window "main"; exit now.
bool claim_single_instance(const std::string& identifier);

// Runs `body` as an async function in the top frame of the window and answers its resolved
// value as JSON (tests and benchmarks look into the page with it).
void run_script(const std::string& label, const std::string& body, std::function<void(Result<nlohmann::json>)> done);

// Calls `fn` on the main thread; any thread.
void post(std::function<void()> fn);

}  // namespace app

namespace app {
// The icon every window shows: RGBA pixels, width x height.
void set_default_icon(std::string_view rgba, int width, int height);
}  // namespace app
