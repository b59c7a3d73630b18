/*
 * Starts browsers through WebKitWebDriver for the benchmarks and times how long each takes to show
 * its screen. `start` launches a driver and a session, polls `wait_for` until the browser's marker
 * appears, records the elapsed milliseconds and takes the driver's single child process as the
 * browser. `stop` ends the session. `first_start` walks a fresh program through terms, install,
 * sign-in and continue, then ends it. Each failure path ends the driver before returning.
 */
#include "session.hpp"

#include <thread>

namespace bench_session {

using namespace std::chrono;

// Polls every 10 ms until the deadline, then tries once more, so a zero limit still checks once.
bool wait_for(webdriver::Driver& d, const std::string& css, milliseconds limit) {
    const auto end = steady_clock::now() + limit;
    while (steady_clock::now() < end) {
        if (webdriver::find(d, css)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return webdriver::find(d, css).has_value();
}

std::optional<Running> start(const Browser& b, std::string* error) {
    auto d = webdriver::start_driver(error);
    if (!d) return std::nullopt;
    Running r{*d};
    // Taken before the session request, so `start_ms` includes launching the browser.
    const auto t0 = steady_clock::now();
    if (!webdriver::new_session(r.driver, b.program, {"--automation"}, error)) {
        webdriver::end(r.driver);
        return std::nullopt;
    }
    if (!wait_for(r.driver, b.shown, 60s)) {
        *error = std::string(b.name) + " never showed " + b.shown;
        webdriver::end(r.driver);
        return std::nullopt;
    }
    r.began = t0;
    r.start_ms = duration<double, std::milli>(steady_clock::now() - t0).count();
    // Exactly one child of the driver must exist, since that child becomes the process whose CPU
    // and memory are measured.
    const auto kids = webdriver::children(r.driver.process.pid);
    if (kids.size() != 1) {
        *error = "the driver runs " + std::to_string(kids.size()) + " processes, not one browser";
        webdriver::end(r.driver);
        return std::nullopt;
    }
    r.pid = kids.front();
    return r;
}

void stop(Running& r) {
    webdriver::end(r.driver);
}

namespace {

// Clicks the first match of `css` once it can be clicked.
bool press(webdriver::Driver& d, const std::string& css) {
    // Retries the find and click together under `wait_until`'s default limit, so an element that
    // shows up late can still be pressed.
    return webdriver::wait_until([&] {
        auto e = webdriver::find(d, css);
        return e && webdriver::click(d, *e);
    });
}

}  // namespace

bool first_start(const std::string& program, std::string* error) {
    auto d = webdriver::start_driver(error);
    if (!d) return false;
    if (!webdriver::new_session(*d, program, {"--automation"}, error)) {
        webdriver::end(*d);
        return false;
    }
    struct Step {
        const char* press;  // nullptr: only wait
        const char* then;
        minutes limit;
    };
    // The boot installs everything against the world: a slow machine needs minutes.
    const Step steps[] = {
        {nullptr, "[data-screen=terms] .btn-gold", minutes(1)},
        {"[data-screen=terms] .btn-gold", "[data-screen=login][data-state=idle]", minutes(5)},
        {"[data-screen=login] .btn-gold", "[data-screen=login][data-state=done]", minutes(1)},
        {"[data-screen=login] .btn-gold", "[data-view=play]", minutes(1)},
    };
    // Each step may press a button, then waits up to its limit for the next marker. The login
    // button is pressed twice: once to sign in, then again to continue.
    for (const auto& s : steps) {
        if (s.press && !press(*d, s.press)) {
            *error = std::string("first start: could not press ") + s.press;
            webdriver::end(*d);
            return false;
        }
        if (!webdriver::wait_until([&] { return webdriver::find(*d, s.then).has_value(); }, s.limit)) {
            *error = std::string("first start: never showed ") + s.then;
            webdriver::end(*d);
            return false;
        }
    }
    webdriver::end(*d);
    return true;
}

}  // namespace bench_session
