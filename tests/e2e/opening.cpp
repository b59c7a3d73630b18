// The steps every road opens with: first start, terms, the boot that installs everything, and
// the Microsoft sign-in through its own window.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/road.hpp"
#include "platform/runtime/process.hpp"

namespace road {
namespace {

// The shown windows of this display with exactly that title.
std::string windows_named(const std::string& title) {
    auto r = runtime::run_captured(runtime::Spec{"xdotool",
                                                 {"search", "--onlyvisible", "--name", "^" + title + "$"},
                                                 {},
                                                 runtime::Stream::pipe,
                                                 runtime::Stream::pipe});
    return r ? r->out : "";
}

}  // namespace

void terms(Road& r) {
    // The first page of a first start: a package unpacking itself on a crowded machine is slow.
    ASSERT_EQ(shown_text(r, "[data-screen=terms] h1", std::chrono::minutes(3)), text_of("terms.title", {}, true));
    picture(r, "terms");
    EXPECT_EQ(saved_refresh_token(), "") << "a first start finds no saved sign-in";
    // Every change of the boot screen's step and bar, recorded in the page from before it
    // starts, so a step that passes quickly is seen too.
    webdriver::script(r.driver, R"(
        window.__boot = [];
        new MutationObserver(() => {
          const label = document.querySelector('[data-screen=boot] .step-label');
          const bar = document.querySelector('[data-screen=boot] .bar');
          if (!label || !bar) return;
          const e = { label: label.textContent.trim(), bar: Number(bar.getAttribute('aria-valuenow')) };
          const last = window.__boot[window.__boot.length - 1];
          if (!last || last.label !== e.label || last.bar !== e.bar) window.__boot.push(e);
        }).observe(document.documentElement, { subtree: true, childList: true, characterData: true, attributes: true });
    )");
    ASSERT_TRUE(press(r, "[data-screen=terms] .btn-gold"));
    ASSERT_TRUE(webdriver::wait_until([&] { return !shown(r, "[data-screen=terms]"); }));
    EXPECT_EQ(webdriver::script(r.driver, "return localStorage.getItem('kam.termsAccepted')"), "1");
}

void boot(Road& r) {
    // The whole installation runs against the world: allow it the time a slow machine needs.
    bool boot_seen = false;
    ASSERT_TRUE(webdriver::wait_until(
        [&] {
            if (!boot_seen && shown(r, "[data-screen=boot]")) {
                boot_seen = true;
                picture(r, "boot");
            }
            return shown(r, "[data-screen=login]");
        },
        std::chrono::minutes(5)))
        << "the boot screen never gave way to the sign-in screen";
    picture(r, "sign-in");
    // The five steps in order, the bar inside the fifth of the step drawn: each list of a step
    // (libraries, then assets) fills it from its own start.
    const auto seen = webdriver::script(r.driver, "return window.__boot");
    ASSERT_TRUE(seen.is_array()) << seen;
    std::vector<std::string> steps;
    for (const char* k : {"boot.updating", "boot.java", "boot.minecraft", "boot.forge", "boot.kam"})
        steps.push_back(text_of(k));
    std::vector<std::string> labels;
    for (auto& e : seen) {
        // "Checking Java… 40%": the step's name before its share
        auto label = e["label"].get<std::string>();
        label = label.substr(0, label.find("…"));
        if (labels.empty() || labels.back() != label) labels.push_back(label);
        const auto step = static_cast<int>(std::find(steps.begin(), steps.end(), label) - steps.begin());
        EXPECT_GE(e["bar"].get<int>(), step * 20) << seen;
        EXPECT_LE(e["bar"].get<int>(), step * 20 + 20) << seen;
    }
    // The steps drawn come in the five's order and end at the last. A step whose events reach
    // the page in one batch with the next one's is never drawn, so it may be missing.
    auto next = steps.begin();
    for (const auto& label : labels) {
        next = std::find(next, steps.end(), label);
        ASSERT_NE(next, steps.end()) << label << " out of order in " << seen;
        ++next;
    }
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front(), steps.front()) << seen;
    EXPECT_EQ(labels.back(), steps.back()) << seen;
    const fs::path game = game_folder();
    for (const char* sub : {"versions", "libraries", "assets", "mods", "resourcepacks", "shaderpacks"})
        EXPECT_TRUE(fs::is_directory(game / sub)) << sub;
    EXPECT_TRUE(fs::exists(game / "mods" / ".kam-managed.json"));
    EXPECT_TRUE(fs::exists(game / "versions" / "1.20.1-forge-47.4.0" / "1.20.1-forge-47.4.0.json"));
    EXPECT_TRUE(fs::is_directory(game.parent_path() / "jre17"));
    // Each outside service the installation needs was asked.
    std::map<std::string, int> asked;
    for (const auto& q : requests(r)) ++asked[q["service"].get<std::string>()];
    for (const char* service : {"site", "manifest", "assets", "loader-maven", "java-runtime"})
        EXPECT_GT(asked[service], 0) << service;
    EXPECT_FALSE(requests_to(r, "GET /api/launcher/version").empty());
}

void sign_in_window(Road& r) {
    ASSERT_TRUE(press(r, "[data-screen=login] .btn-gold"));
    // The page waits while the sign-in window shows the stand-in's authorize page, which goes
    // on only when the world lets it, as a player would press its button.
    ASSERT_TRUE(wait_shown(r, "[data-screen=login][data-state=waiting]", std::chrono::seconds(10)));
    EXPECT_EQ(shown_text(r, "[data-screen=login] h1"), text_of("login.waitingTitle", {}, true));
    picture(r, "sign-in-waiting");
    EXPECT_TRUE(webdriver::wait_until([] { return !windows_named("Sign in with Microsoft").empty(); },
                                      std::chrono::seconds(10)))
        << "no sign-in window on the display";
    ASSERT_TRUE(webdriver::wait_until([&] { return !requests_to(r, "GET /oauth20_authorize.srf").empty(); }))
        << "the sign-in window never loaded the authorize page";
    const auto authorize = requests_to(r, "GET /oauth20_authorize.srf").front()["query"].get<std::string>();
    EXPECT_NE(authorize.find("redirect_uri=https%3A%2F%2F127.0.0.1%3A"), std::string::npos) << authorize;
    EXPECT_NE(authorize.find("client_id="), std::string::npos) << authorize;
    world::let_sign_in(*r.world);
}

void signed_in(Road& r) {
    ASSERT_TRUE(wait_shown(r, "[data-screen=login][data-state=done]"));
    EXPECT_TRUE(
        webdriver::wait_until([] { return windows_named("Sign in with Microsoft").empty(); }, std::chrono::seconds(10)))
        << "the sign-in window stayed open";
    EXPECT_EQ(shown_text(r, "[data-screen=login] .name"), "Steve");
    picture(r, "signed-in");
    // The whole chain, in order, each step once.
    const auto& chain = world::sign_in_chain();
    std::vector<std::string> seen;
    for (const auto& q : requests(r)) {
        auto what = q["method"].get<std::string>() + " " + q["path"].get<std::string>();
        if (std::ranges::find(chain, what) != chain.end()) seen.push_back(what);
    }
    EXPECT_EQ(seen, chain);
    EXPECT_NE(requests_to(r, "POST /oauth20_token.srf")
                  .front()["body"]
                  .get<std::string>()
                  .find("grant_type=authorization_code"),
              std::string::npos);
    EXPECT_TRUE(saved_refresh_token().starts_with("ms-refresh-")) << "the keyring holds the refresh token";
    ASSERT_TRUE(press(r, "[data-screen=login] .btn-gold"));  // CONTINUE
    ASSERT_TRUE(wait_shown(r, "[data-view=play]"));
    EXPECT_TRUE(shows(r, "[data-testid=play]", text_of("play.play")));
    picture(r, "play");
}

const std::vector<Step> opening = {
    {"terms", terms, "first start shows the terms; accepting stores termsAccepted and goes on to boot"},
    {"boot installs everything", boot,
     "the boot steps run; the site, manifest, assets, loader repository and Java runtime listing were asked; the "
     "files lie in the game folder"},
    {"sign-in window", sign_in_window, "SIGN IN opens the sign-in window on the stand-in authorize page"},
    {"signed in", signed_in,
     "the token chain arrives in order; the keyring holds the refresh token; the page greets Steve; CONTINUE "
     "opens the play screen"},
};

}  // namespace road
