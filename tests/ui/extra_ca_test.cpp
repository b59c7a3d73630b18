// The web views of a build with an extra CA (the test variant's stand-ins) load pages whose
// certificate that CA signed, and still refuse a certificate nobody trusts.
#include "harness.hpp"
#include "platform/app/handle.hpp"
#include "standin/standin.hpp"

namespace {

using namespace std::chrono_literals;

bool grant_all(std::string_view, std::string_view, bool) {
    return true;
}

struct Case {
    bool signed_by_extra_ca;
    bool loads;
};

TEST(ExtraCa, ExternalWindowTrustsOnlyTheExtraCa) {
    ui::start_layer(grant_all, ui::default_policy(), standin::test_ca().cert_file);
    static bool owned = g_main_context_acquire(g_main_context_default());
    ASSERT_TRUE(owned);
    auto handle = app::make_handle();
    // The last row: a new window (a new throw-away context) on a host trusted before.
    for (auto c : {Case{true, true}, Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.signed_by_extra_ca ? "signed by the extra CA" : "signed by an unknown CA");
        auto server = standin::start({.trusted_ca = c.signed_by_extra_ca});
        standin::route(*server, "GET", "/page", [](const standin::Seen&) {
            return standin::Reply{200, {{"content-type", "text/html"}}, "<!doctype html><title>ok</title>"};
        });
        app::WindowSpec spec{
            "external", "page", 400, 300, standin::origin(*server) + "/page", [](const std::string&) { return true; },
            [] {}};
        ASSERT_TRUE(handle.create_window(spec));
        app::Window* w = app::find_window("external");
        ASSERT_TRUE(w);
        // Loaded, or given up without the server ever seeing a request.
        ui::wait_until([&] { return !standin::log(*server).empty() || !webkit_web_view_is_loading(w->view); }, 20s);
        if (c.loads) {
            EXPECT_TRUE(
                ui::wait_until([&] { return std::string(webkit_web_view_get_title(w->view) ?: "") == "ok"; }, 20s));
        } else {
            EXPECT_TRUE(standin::log(*server).empty()) << "a certificate of an unknown CA was let through";
            EXPECT_NE(std::string(webkit_web_view_get_title(w->view) ?: ""), "ok");
        }
        handle.destroy_window("external");
        ui::wait_until([] { return !app::find_window("external"); }, 10s);
    }
}

}  // namespace
