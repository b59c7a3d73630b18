// A 1366 x 768 laptop screen: the whole play screen fits the window, and the window the
// screen; with the project site stopped the boot shows the HTTP client's failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "e2e/road.hpp"
#include "platform/runtime/process.hpp"

namespace road {
namespace {

// "WxH" of the shown window with exactly that title, as the X server has it.
std::string window_size(const std::string& title) {
    auto r = runtime::run_captured(
        runtime::Spec{"xdotool",
                      {"search", "--onlyvisible", "--name", "^" + title + "$", "getwindowgeometry"},
                      {},
                      runtime::Stream::pipe,
                      runtime::Stream::pipe});
    if (!r) return "";
    const auto at = r->out.find("Geometry: ");
    return at == std::string::npos ? "" : r->out.substr(at + 10, r->out.find('\n', at) - at - 10);
}

void whole_play_screen(Road& r) {
    ASSERT_TRUE(wait_shown(r, "[data-view=play] footer.foot"));
    EXPECT_EQ(window_size("Karrowmere Launcher"), "1280x768") << "the window is larger than the screen";
    // The page keeps its layout: its play row and footer lie inside what the window shows.
    const auto fit = webdriver::script(r.driver, R"(
        const box = (css) => document.querySelector(css)?.getBoundingClientRect();
        const play = box('[data-testid=play]'), foot = box('[data-view=play] footer.foot');
        return { w: innerWidth, h: innerHeight, play: play?.bottom, foot: foot?.bottom, right: foot?.right };)");
    ASSERT_TRUE(fit["foot"].is_number()) << fit;
    // The view's size in page pixels is whole; the boxes lie on fractions of one.
    EXPECT_GE(fit["w"].get<double>(), 1280) << fit;
    EXPECT_GE(fit["h"].get<double>(), 819) << fit;
    EXPECT_LE(fit["play"].get<double>(), fit["h"].get<double>() + 1) << fit;
    EXPECT_LE(fit["foot"].get<double>(), fit["h"].get<double>() + 1) << fit;
    EXPECT_LE(fit["right"].get<double>(), fit["w"].get<double>() + 1) << fit;
    picture(r, "play-1366x768");
}

}  // namespace

TEST(Road, SmallScreen) {
    Road r;
    open(r);
    if (::testing::Test::HasFatalFailure()) return;
    r.page_clicks = true;
    drive(r, opening);
    if (!::testing::Test::HasFatalFailure())
        drive(r, {{"the whole play screen", whole_play_screen,
                   "on a 1366 x 768 screen the window opens at 1280 x 768 and the play screen, zoomed, shows "
                   "its play row and footer whole"}});
    close(r);
}

// The world is stopped before the program starts: nothing answers at the site's address.
TEST(Road, SiteStopped) {
    Road r;
    r.shots = fs::path(KAM_E2E_SHOTS) / "SiteStopped";
    fs::remove_all(r.shots);
    {
        world::Options o;
        const std::string origin = KAM_TEST_ORIGIN;
        o.port = std::stoi(origin.substr(origin.rfind(':') + 1));
        o.ca_file = KAM_TEST_CA_FILE;  // the program trusts it, and will not start without it
        o.scratch = fs::path(env("HOME")) / "world";
        (void)world::start(o);
    }
    r.page_clicks = true;
    std::string error;
    auto d = webdriver::start_driver(&error);
    ASSERT_TRUE(d) << error;
    r.driver = *d;
    ASSERT_TRUE(webdriver::new_session(r.driver, KAM_PROGRAM, {"--automation"}, &error)) << error;
    ASSERT_TRUE(press(r, "[data-screen=terms] .btn-gold"));
    // The HTTP client's own words, with the address, upper-cased.
    auto detail = shown_text(r, "[data-screen=boot] .detail.failed", std::chrono::minutes(2));
    auto upper = [](std::string t) {
        std::ranges::transform(t, t.begin(), [](unsigned char c) { return std::toupper(c); });
        return t;
    };
    EXPECT_EQ(detail, upper(detail));
    EXPECT_NE(detail.find("COULDN'T CONNECT TO SERVER"), std::string::npos) << detail;
    EXPECT_NE(detail.find(upper(KAM_TEST_ORIGIN)), std::string::npos) << detail;
    EXPECT_TRUE(shows(r, "[data-screen=boot] .step-label", text_of("boot.failed")));
    picture(r, "site-stopped");
    close(r);
}

}  // namespace road
