// The program's main window on a 1366 x 768 laptop screen: it opens inside the screen with the
// whole page zoomed into it, and shows the palette's ground where the page paints nothing.
#include <cmath>

#include "harness.hpp"
#include "platform/runtime/process.hpp"

namespace {

using nlohmann::json;

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ui::start_layer([](std::string_view id, std::string_view label, bool local) {
            return context::permitted(id, label, local);
        });
        // No background of its own, and a box of the size the page is laid out for.
        ui::page("/index.html",
                 "<!doctype html><html><head><title>t</title></head><body style='margin:0'>"
                 "<div id='design' style='position:fixed;left:0;top:0;width:1280px;height:820px'></div>"
                 "</body></html>");
        if (!app::find_window("main")) {
            auto r = app::open_app_window(context::main_window());
            ASSERT_TRUE(r.has_value()) << r.error().message;
        }
        win = app::find_window("main")->gtk;
        ASSERT_TRUE(ui::wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(win)); }));
    }
    GtkWindow* win = nullptr;
};

TEST_F(MainWindow, FitsTheScreenAndZoomsThePageIntoIt) {
    GdkRectangle screen{};
    gdk_monitor_get_workarea(gdk_display_get_primary_monitor(gdk_display_get_default())
                                 ?: gdk_display_get_monitor(gdk_display_get_default(), 0),
                             &screen);
    ASSERT_EQ(screen.width, 1366);
    ASSERT_EQ(screen.height, 768);
    int width = 0, height = 0;
    gtk_window_get_size(win, &width, &height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 768);

    // The window manager is asked for no more than the screen holds.
    auto xid = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(win)));
    auto hints = runtime::run_captured(runtime::Spec{
        "xprop", {"-id", std::to_string(xid), "WM_NORMAL_HINTS"}, {}, runtime::Stream::pipe, runtime::Stream::pipe});
    ASSERT_TRUE(hints && hints->exit.ok());
    EXPECT_NE(hints->out.find("minimum size: 1280 by 768"), std::string::npos) << hints->out;

    // The page sees its whole design: 1280 x 820 CSS pixels fit in the view.
    json fits;
    const bool zoomed = ui::wait_until(
        [&] {
            auto v = ui::js("main", R"(const b = document.getElementById('design').getBoundingClientRect();
            return {w: innerWidth, h: innerHeight, bottom: b.bottom, right: b.right};)");
            if (!v) return false;
            fits = *v;
            return fits["h"].get<double>() >= 819 && fits["bottom"].get<double>() <= fits["h"].get<double>();
        },
        std::chrono::seconds(20));
    EXPECT_TRUE(zoomed) << fits.dump();
    EXPECT_GE(fits["w"].get<double>(), 1280) << fits.dump();
    EXPECT_NEAR(webkit_web_view_get_zoom_level(app::find_window("main")->view), 768.0 / 820, 1e-9);
}

TEST_F(MainWindow, ShowsThePalettesGroundWhereThePageIsBlank) {
    GdkRGBA want;
    ASSERT_TRUE(gdk_rgba_parse(&want, std::string(context::WindowConfig{}.background).c_str()));
    auto channel = [](double c) { return static_cast<int>(std::lround(c * 255)); };
    int got[3] = {-1, -1, -1};
    // What the X server shows in the middle of the window.
    auto painted = [&] {
        GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(win));
        GdkPixbuf* px = gdk_pixbuf_get_from_window(gw, gdk_window_get_width(gw) / 2, gdk_window_get_height(gw) / 2, 1,
                                                   1);
        if (!px) return false;
        const guchar* p = gdk_pixbuf_get_pixels(px);
        got[0] = p[0], got[1] = p[1], got[2] = p[2];
        g_object_unref(px);
        return got[0] == channel(want.red) && got[1] == channel(want.green) && got[2] == channel(want.blue);
    };
    EXPECT_TRUE(ui::wait_until(painted, std::chrono::seconds(20)))
        << "the window shows " << got[0] << "," << got[1] << "," << got[2];
}

}  // namespace
