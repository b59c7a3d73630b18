// The sign-in window for real: `login` opens "msa" on a stand-in authorization page, which
// sends the window to the desktop redirect (by a server redirect or from its script).
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "auth/commands.hpp"
#include "harness.hpp"
#include "integration/auth_chain.hpp"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

bool grant_all(std::string_view, std::string_view, bool) {
    return true;
}

class SignInWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ui::start_layer(grant_all);
        // Own the main context for good, as the running event loop does: otherwise a call
        // posted from the sign-in task while this thread sleeps between iterations would run
        // on the task's thread.
        static bool owned = g_main_context_acquire(g_main_context_default());
        ASSERT_TRUE(owned);
        // No refresh token in the token reply: these sign-ins never touch the secret store.
        Chain::answer(*c.msa, "POST", "/oauth20_token.srf", Chain::json_reply(200, {{"access_token", "ms-access"}}));
    }
    void TearDown() override {
        handle.destroy_window("msa");
        ui::wait_until([&] { return !app::find_window("msa"); }, 10s);
    }

    std::string redirect() const { return c.settings.msa_origin + "/oauth20_desktop.srf"; }

    // The authorization page: a server redirect to `to`, or a page whose script goes there.
    void authorize_redirects_to(const std::string& to, bool by_script = false) {
        standin::route(*c.msa, "GET", "/oauth20_authorize.srf", [to, by_script](const standin::Seen&) {
            if (!by_script) return standin::redirect(to);
            auto r = Chain::raw(200, "<!doctype html><script>location.href = " + json(to).dump() + ";</script>");
            r.headers = {{"content-type", "text/html"}};
            return r;
        });
    }

    std::future<Result<json>> start_login() {
        return std::async(std::launch::async, [this] { return login(c.settings, handle, c.st); });
    }

    // Once the window is up, trust the stand-in's test certificate in its web view and load
    // the authorization page again (the first load met an unknown issuer).
    app::Window* window_up() {
        app::Window* w = nullptr;
        EXPECT_TRUE(ui::wait_until([&] { return (w = app::find_window("msa")) != nullptr; }));
        return w;
    }
    void load_trusted(app::Window* w) {
        auto* data = webkit_web_context_get_website_data_manager(webkit_web_view_get_context(w->view));
        webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_IGNORE);
        // The policy travels to the network process apart from the load, so on a crowded
        // machine the load can still meet the old one and fail on the certificate without
        // reaching the server: load again until the page was asked for.
        for (int i = 0; i < 10; ++i) {
            webkit_web_view_load_uri(w->view, auth_url().c_str());
            if (ui::wait_until([&] { return !seen("/oauth20_authorize.srf").empty(); }, 5s)) return;
            if ((w = app::find_window("msa")) == nullptr) return;
        }
    }
    std::string auth_url() const {
        return c.settings.msa_origin + "/oauth20_authorize.srf?client_id=" + c.settings.CLIENT_ID;
    }

    // A login that never answers fails the test instead of hanging it: cancelling must end it;
    // if even that does not, nothing can join the task, so the run ends here.
    Result<json> finish(std::future<Result<json>>& f) {
        auto ready = [&] { return f.wait_for(0s) == std::future_status::ready; };
        if (!ui::wait_until(ready)) {
            ADD_FAILURE() << "login did not answer; cancelling it";
            cancel_login(handle);
            if (!ui::wait_until(ready, 10s)) {
                std::fprintf(stderr, "login did not answer even when cancelled\n");
                std::abort();
            }
        }
        return f.get();
    }

    std::vector<standin::Seen> seen(const std::string& path) {
        std::vector<standin::Seen> out;
        for (auto& s : standin::log(*c.msa))
            if (s.path == path) out.push_back(s);
        return out;
    }

    Chain c;
    app::Handle handle = app::make_handle();
};

TEST_F(SignInWindow, OpensAsAPlainExternalWindowOnTheAuthorizationPage) {
    authorize_redirects_to("about:blank");
    auto f = start_login();
    app::Window* w = window_up();
    ASSERT_TRUE(w);
    EXPECT_EQ(gtk_window_get_title(w->gtk), std::string("Sign in with Microsoft"));
    int width = 0, height = 0;
    gtk_window_get_default_size(w->gtk, &width, &height);
    EXPECT_EQ(width, 500);
    EXPECT_EQ(height, 650);
    EXPECT_FALSE(w->app_page);
    EXPECT_TRUE(webkit_web_context_is_ephemeral(webkit_web_view_get_context(w->view)));
    std::string loading = webkit_web_view_get_uri(w->view);
    EXPECT_TRUE(loading.starts_with(c.settings.msa_origin + "/oauth20_authorize.srf?client_id=00000000402b5328"));
    cancel_login(handle);
    auto r = finish(f);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Sign-in cancelled.");
}

struct RedirectRow {
    const char* what;
    std::string query;
    bool by_script;
    Result<std::string> outcome;  // the code sent to the token endpoint, or the failure
};

TEST_F(SignInWindow, TheDesktopRedirectIsCaughtAndNeverFetched) {
    const RedirectRow rows[] = {
        {"code by redirect", "?code=M.C5_x%2By", false, "M.C5_x+y"},
        {"code by script", "?code=abc&error=ignored", true, "abc"},
        {"error", "?error=server_error&error_description=no", false, fail("Microsoft sign-in failed: server_error")},
        {"access denied", "?error=access_denied&error_description=The+user+said+no", true, fail("Sign-in cancelled.")},
        {"empty query", "", false, fail("Sign-in cancelled.")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        standin::clear_log(*c.msa);
        authorize_redirects_to(redirect() + row.query, row.by_script);
        auto f = start_login();
        app::Window* w = window_up();
        ASSERT_TRUE(w);
        load_trusted(w);
        auto r = finish(f);
        EXPECT_TRUE(ui::wait_until([] { return !app::find_window("msa"); }, 10s));
        EXPECT_FALSE(seen("/oauth20_authorize.srf").empty());
        EXPECT_TRUE(seen("/oauth20_desktop.srf").empty());
        auto token_requests = seen("/oauth20_token.srf");
        if (row.outcome) {
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ((*r)["name"], "Steve");
            ASSERT_EQ(token_requests.size(), 1u);
            EXPECT_NE(token_requests[0].body.find("&" + http::form_encode({{"code", *row.outcome}}) + "&"),
                      std::string::npos)
                << token_requests[0].body;
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message, row.outcome.error().message);
            EXPECT_TRUE(token_requests.empty());
        }
    }
}

TEST_F(SignInWindow, ClosingTheWindowCancels) {
    authorize_redirects_to("about:blank");
    auto f = start_login();
    app::Window* w = window_up();
    ASSERT_TRUE(w);
    app::window_close(*w);  // as the player's close button does
    auto r = finish(f);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Sign-in cancelled.");
    EXPECT_TRUE(seen("/oauth20_token.srf").empty());
}

TEST_F(SignInWindow, CancelLoginWithoutAWindowDoesNothing) {
    cancel_login(handle);
    EXPECT_FALSE(app::find_window("msa"));
}

TEST_F(SignInWindow, ANewerLoginCancelsTheWaitingOneAndGetsAFreshWindow) {
    authorize_redirects_to("about:blank");
    auto first = start_login();
    app::Window* w1 = window_up();
    ASSERT_TRUE(w1);
    auto second = start_login();
    auto r1 = finish(first);
    ASSERT_FALSE(r1);
    EXPECT_EQ(r1.error().message, "Sign-in cancelled.");
    app::Window* w2 = nullptr;
    ASSERT_TRUE(ui::wait_until([&] { return (w2 = app::find_window("msa")) != nullptr; }));
    // The first call's own clean-up never takes the second call's window: the first call has
    // answered, and whatever it left for the main loop runs before this later task.
    bool after = false;
    app::post_idle([&] { after = true; });
    ASSERT_TRUE(ui::wait_until([&] { return after; }));
    EXPECT_TRUE(app::find_window("msa"));
    ASSERT_EQ(second.wait_for(0s), std::future_status::timeout) << second.get().error().message;

    authorize_redirects_to(redirect() + "?code=second");
    load_trusted(app::find_window("msa"));
    auto r2 = finish(second);
    ASSERT_TRUE(r2) << r2.error().message;
}

}  // namespace
