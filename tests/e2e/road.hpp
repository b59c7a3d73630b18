#pragma once
// A player's road in the real window: the test variant driven through WebKitWebDriver against
// the world, offline. A road is a list of steps run in order; the opening steps (first start
// to signed in) are shared by every road.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/webdriver.hpp"
#include "standin/world/world.hpp"

namespace road {

using nlohmann::json;
namespace fs = std::filesystem;

struct Road {
    std::shared_ptr<world::World> world;
    webdriver::Driver driver;
    fs::path shots;
    int shot = 0;
    // Press through the page's own click(): WebDriver's pointer lands in unzoomed pixels and
    // misses on a page the window zooms to fit a small screen.
    bool page_clicks = false;
};

struct Step {
    const char* name;
    std::function<void(Road&)> run;
    const char* checks;  // what the step shows, on the page and outside
};

// Starts the world with `options` adjusted (hold, CA, chat socket, scratch are set first) and
// the program in a WebDriver session with `env` added to the driver's environment.
void open(Road& r, const std::function<void(world::Options&)>& adjust = {},
          const std::map<std::string, std::string>& env = {}, const std::string& program = KAM_PROGRAM);
// Ends the session (the program quits) and starts the program again in a new one, with the
// same home, keyring and world.
void reopen(Road& r, const std::string& program = KAM_PROGRAM);
void close(Road& r);
// Runs `steps` in order, stopping at the first fatal failure.
void drive(Road& r, const std::vector<Step>& steps);
// A whole road in a default world: the first start's opening, then `steps`.
void drive_from_first_start(const std::vector<Step>& steps);

// --- the page ---
// The English text of `key` ("group.name") with its {placeholders} filled, upper-cased
// when `upper` (most labels are drawn in capitals, and WebDriver reads what is drawn).
std::string text_of(const std::string& key, const std::map<std::string, std::string>& fill = {}, bool upper = false);
bool shown(Road& r, const std::string& css);
// Waits for the first element matching `css` to be shown with a text, and returns it.
std::string shown_text(Road& r, const std::string& css, std::chrono::milliseconds limit = std::chrono::seconds(60));
// Waits for it to show a text holding `part`; false (with a failure) when it never does.
bool shows(Road& r, const std::string& css, const std::string& part,
           std::chrono::milliseconds limit = std::chrono::seconds(60));
// Waits for `css`; false (with a failure naming it) when it never shows.
bool wait_shown(Road& r, const std::string& css, std::chrono::milliseconds limit = std::chrono::seconds(60));
// Clicks the `index`th element matching `css` once it is there.
bool press(Road& r, const std::string& css, std::size_t index = 0);
// Saves a numbered PNG of the window under the road's folder; a hidden window saves none.
void picture(Road& r, const std::string& name);

// --- the outside ---
json world_log(Road& r);  // everything that reached the world (world::log)
json requests(Road& r);   // the world's request log, oldest first
// Requests whose "METHOD PATH" is `what`, from the `from`th on.
std::vector<json> requests_to(Road& r, const std::string& what, std::size_t from = 0);
std::string env(const char* name);
fs::path data_folder();  // the program's data folder in this run's home
fs::path game_folder();
std::string saved_refresh_token();  // the keyring's entry, or ""
// Waits for the stand-in game to join the world's game server; false (with a failure that
// shows the game's log) when it never does.
bool game_joined(Road& r);
std::string game_command_line();  // as the stand-in game recorded it, one argument a line

// --- the steps every road opens with ---
void terms(Road& r);
void boot(Road& r);
void sign_in_window(Road& r);
void signed_in(Road& r);
extern const std::vector<Step> opening;

}  // namespace road
