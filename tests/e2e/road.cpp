#include "e2e/road.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "platform/runtime/process.hpp"
#include "standin/game_files.hpp"

namespace road {
namespace {

// Parsed once on the first call and kept in a function-local static; every later call reads the
// same object.
const json& locale() {
    static const json en = [] {
        std::ifstream in(fs::path(KAM_SOURCE_DIR) / "web" / "locales" / "en.json");
        return json::parse(in);
    }();
    return en;
}

// ASSERT_TRUE and FAIL here leave only this function, so callers must check HasFatalFailure
// themselves. A failed session ends the driver first so no driver process is left running.
void start_program(Road& r, const std::string& program) {
    std::string error;
    auto d = webdriver::start_driver(&error);
    ASSERT_TRUE(d) << error;
    r.driver = *d;
    if (!webdriver::new_session(r.driver, program, {"--automation"}, &error)) {
        webdriver::end(r.driver);
        FAIL() << error;
    }
}

}  // namespace

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

void open(Road& r, const std::function<void(world::Options&)>& adjust, const std::map<std::string, std::string>& vars,
          const std::string& program) {
    // The folder is named after the running test and emptied, so numbered pictures from an earlier
    // run never mix with this one's.
    r.shots = fs::path(KAM_E2E_SHOTS) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(r.shots);
    world::Options o;
    const std::string origin = KAM_TEST_ORIGIN;
    o.port = std::stoi(origin.substr(origin.rfind(':') + 1));
    o.ca_file = KAM_TEST_CA_FILE;
    o.scratch = fs::path(env("HOME")) / "world";
    o.hold = true;
    o.chat_dir = env("XDG_RUNTIME_DIR");
    // This runs after the defaults, so `adjust` can override any of them.
    if (adjust) adjust(o);
    r.world = world::start(o);
    // The driver starts the program, which inherits what we have.
    for (auto& [k, v] : vars) ::setenv(k.c_str(), v.c_str(), 1);
    start_program(r, program);
}

// The world, the shots folder and the shot counter carry over, so picture numbers keep rising
// across the restart.
void reopen(Road& r, const std::string& program) {
    webdriver::end(r.driver);
    start_program(r, program);
}

void close(Road& r) {
    webdriver::end(r.driver);
}

void drive(Road& r, const std::vector<Step>& steps) {
    for (auto& s : steps) {
        SCOPED_TRACE(s.name);
        const auto began = std::chrono::steady_clock::now();
        s.run(r);
        // The time is printed for every step that was run, including a failed one.
        std::printf("step \"%s\": %.1f s\n", s.name,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        if (::testing::Test::HasFatalFailure()) {
            // The "failed-" prefix lets picture skip a hidden window without adding a second
            // failure.
            picture(r, std::string("failed-") + s.name);
            break;
        }
    }
}

void drive_from_first_start(const std::vector<Step>& steps) {
    Road r;
    open(r);
    // If opening fails, neither the steps nor close run; start_program has already ended any
    // driver it started.
    if (::testing::Test::HasFatalFailure()) return;
    drive(r, opening);
    if (!::testing::Test::HasFatalFailure()) drive(r, steps);
    close(r);
}

// The key splits at its first dot, e.g. "boot.failed" reads group "boot", entry "failed".
std::string text_of(const std::string& key, const std::map<std::string, std::string>& fill, bool upper) {
    const auto dot = key.find('.');
    auto t = locale().at(key.substr(0, dot)).at(key.substr(dot + 1)).get<std::string>();
    for (auto& [name, value] : fill) {
        const auto mark = "{" + name + "}";
        // Each search resumes after the inserted value, so a value that contains its own mark is
        // not replaced again and again.
        for (auto at = t.find(mark); at != std::string::npos; at = t.find(mark, at + value.size()))
            t.replace(at, mark.size(), value);
    }
    // Each byte is upper-cased on its own, through unsigned char so that bytes above 127 are valid
    // input to toupper.
    if (upper)
        for (auto& c : t) c = char(std::toupper(static_cast<unsigned char>(c)));
    return t;
}

// Only checks that a match exists; unlike drawn_text, a zero-size element counts as shown.
bool shown(Road& r, const std::string& css) {
    return webdriver::find(r.driver, css).has_value();
}

namespace {

// The drawn text of the first element matching `css` (innerText: as styled, capitals
// included), or nullopt while there is none with a box.
std::optional<std::string> drawn_text(Road& r, const std::string& css) {
    // The script returns null for a missing element or one with no box, so hidden elements read as
    // not drawn yet.
    auto v = webdriver::script(r.driver, R"(
        const e = document.querySelector(arguments[0]);
        if (!e) return null;
        const b = e.getBoundingClientRect();
        return b.width > 0 && b.height > 0 ? e.innerText.trim() : null;)",
                               json::array({css}));
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

}  // namespace

std::string shown_text(Road& r, const std::string& css, std::chrono::milliseconds limit) {
    std::string t;
    const bool ok = webdriver::wait_until(
        [&] {
            // An empty text counts as not shown yet; when the wait runs out, the last text read,
            // possibly empty, is returned.
            t = drawn_text(r, css).value_or("");
            return !t.empty();
        },
        limit);
    EXPECT_TRUE(ok) << css << " never showed a text";
    return t;
}

bool shows(Road& r, const std::string& css, const std::string& part, std::chrono::milliseconds limit) {
    std::string t;
    const bool ok = webdriver::wait_until(
        [&] {
            // `t` stays outside the lambda so the failure message can show the last text that was
            // seen.
            t = drawn_text(r, css).value_or("");
            return t.find(part) != std::string::npos;
        },
        limit);
    EXPECT_TRUE(ok) << css << " never showed \"" << part << "\"; last: \"" << t << "\"";
    return ok;
}

bool wait_shown(Road& r, const std::string& css, std::chrono::milliseconds limit) {
    const bool ok = webdriver::wait_until([&] { return shown(r, css); }, limit);
    EXPECT_TRUE(ok) << css << " never showed";
    return ok;
}

bool press(Road& r, const std::string& css, std::size_t index) {
    bool ok = webdriver::wait_until([&] {
        // Here a disabled or missing element returns false so the wait tries again; only a literal
        // true counts as pressed.
        if (r.page_clicks)
            return webdriver::script(r.driver, R"(
                const e = document.querySelectorAll(arguments[0])[arguments[1]];
                if (!e || e.disabled) return false;
                e.click();
                return true;)",
                                     json::array({css, index})) == true;
        auto all = webdriver::find_all(r.driver, css);
        // The size check comes before indexing; a failed click also counts as not yet and is
        // retried.
        return all.size() > index && webdriver::click(r.driver, all[index]);
    });
    EXPECT_TRUE(ok) << "could not press " << css << " #" << index;
    return ok;
}

void picture(Road& r, const std::string& name) {
    // A hidden window never paints: its picture would never come, and the driver would hold
    // every later command behind it until the window shows again.
    if (webdriver::script(r.driver, "return document.visibilityState") != "visible") {
        // (After a failure the window may well be hidden: that picture is only a help.)
        if (!name.starts_with("failed-"))
            ADD_FAILURE() << "no picture \"" << name << "\" of a window that is not shown";
        return;
    }
    // Let entry animations finish (looping ones never do), so the picture shows the screen.
    webdriver::wait_until(
        [&] {
            return webdriver::script(r.driver, R"(
                return document.getAnimations().every((a) => a.playState !== 'running' ||
                    a.effect?.getComputedTiming().iterations === Infinity);)") == true;
        },
        std::chrono::seconds(3));
    // With `shot` at 3 the prefix is "03-"; the counter goes up before the name is checked.
    char n[16];
    std::snprintf(n, sizeof n, "%02d-", ++r.shot);
    std::string file = n + name;
    // Anything other than letters, digits and '-' becomes '-', e.g. "04-failed-sign in" becomes
    // "04-failed-sign-in".
    for (auto& c : file)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '-';
    // The window's picture is taken at its next paint, and a still screen never paints again:
    // a pixel nobody sees keeps it painting meanwhile.
    webdriver::script(r.driver, R"(
        const k = document.createElement('div');
        k.id = 'kam-shot-keepalive';
        k.innerHTML = '<style>@keyframes kam-shot-keepalive{to{opacity:0.02}}</style>';
        k.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;opacity:0.01;animation:kam-shot-keepalive 1s infinite';
        document.body.append(k);)");
    webdriver::screenshot(r.driver, r.shots / (file + ".png"));
    // Removing the keepalive element keeps it out of the page the later steps test.
    webdriver::script(r.driver, "document.getElementById('kam-shot-keepalive')?.remove()");
}

json world_log(Road& r) {
    return world::log(*r.world);
}
json requests(Road& r) {
    return world_log(r)["requests"];
}

// Pass a request count taken before an action as `from` to see only the requests that came after
// it; the match is exact, e.g. "POST /api/launcher/queue".
std::vector<json> requests_to(Road& r, const std::string& what, std::size_t from) {
    std::vector<json> out;
    const auto all = requests(r);
    for (std::size_t i = from; i < all.size(); ++i)
        if (all[i]["method"].get<std::string>() + " " + all[i]["path"].get<std::string>() == what)
            out.push_back(all[i]);
    return out;
}

fs::path data_folder() {
    return fs::path(env("XDG_DATA_HOME")) / "com.karrowmere.launcher";
}
fs::path game_folder() {
    return data_folder() / "game";
}

bool game_joined(Road& r) {
    const bool ok = webdriver::wait_until(
        [&] { return world_log(r)["game_server"].dump().find("join") != std::string::npos; }, std::chrono::minutes(3));
    EXPECT_TRUE(ok) << "the game never joined the game server; its log:\n"
                    << standin::read(game_folder() / "logs" / "launcher-game.log");
    return ok;
}

std::string game_command_line() {
    return standin::read(game_folder() / "standin-game.args");
}

std::string saved_refresh_token() {
    auto r = runtime::run_captured(runtime::Spec{"secret-tool",
                                                 {"lookup", "service", "kam-launcher", "account", "microsoft"},
                                                 {},
                                                 runtime::Stream::pipe,
                                                 runtime::Stream::pipe});
    // The output comes back as secret-tool printed it; a run that fails to start or exits non-zero
    // gives "".
    return r && r->exit.ok() ? r->out : "";
}

}  // namespace road
