// The command bridge through the real web view: calls, answers, events, refusals.
#include <thread>

#include "harness.hpp"
#include "platform/app/events.hpp"

namespace {

using nlohmann::json;

bool test_grant(std::string_view id, std::string_view label, bool local) {
    return context::permitted(id, label, local);  // the app's own table
}

json call(const std::string& label, const std::string& cmd, const json& args) {
    // Resolves to {ok: value} or {rejected: reason, type: typeof reason}.
    std::string body = "try { return {ok: await window.__KAM_IPC__.invoke(" + json(cmd).dump() + ", " + args.dump() +
                       ")}; } catch (e) { return {rejected: e, type: typeof e}; }";
    auto r = ui::js(label, body);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message);
    return r ? *r : json();
}

// Messages a failing command answers, some not valid JSON text.
std::vector<std::string>& messages() {
    static std::vector<std::string> m;
    return m;
}

class Bridge : public ::testing::Test {
protected:
    void SetUp() override {
        ui::start_layer(test_grant);
        ui::page("/index.html", "<!doctype html><html><body>app</body></html>");
        ui::world().dispatch = [](app::Call& c) {
            if (c.command == "echo") {
                c.reply(c.args);
                return true;
            }
            if (c.command == "fail") {
                c.reply(fail(messages().at(c.args.value("row", 0))));
                return true;
            }
            if (c.command == "later") {  // answered from another thread
                std::thread([r = c.reply] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    r(json("from a task"));
                }).detach();
                return true;
            }
            if (c.command == "dropped") return true;  // the reply goes away unanswered
            return false;
        };
        ui::open_window("main");
    }
};

TEST_F(Bridge, RoundTripCarriesTheValueBothWays) {
    json args = {{"text", "quote \" newline \n unicode é"}, {"n", 42}, {"list", {1, nullptr, true}}};
    EXPECT_EQ(call("main", "echo", args), json({{"ok", args}}));
    EXPECT_EQ(call("main", "later", json::object()), json({{"ok", "from a task"}}));
}

TEST_F(Bridge, FailureRejectsWithTheBareMessageString) {
    struct Row {
        std::string sent;
        std::string seen;
    };
    const Row rows[] = {
        {"refusing to open", "refusing to open"},
        {"a \"quoted\"\nsecond line", "a \"quoted\"\nsecond line"},
        {"bad \xff utf-8", "bad \xef\xbf\xbd utf-8"},  // replaced, never a crash
    };
    for (auto& row : rows) {
        messages().push_back(row.sent);
        json r = call("main", "fail", {{"row", messages().size() - 1}});
        EXPECT_EQ(r.value("type", ""), "string");
        EXPECT_EQ(r.value("rejected", ""), row.seen);
    }
}

TEST_F(Bridge, EveryCallIsAnsweredEvenWhenTheCommandDropsIt) {
    json r = call("main", "dropped", json::object());
    EXPECT_EQ(r.value("type", ""), "string");
    EXPECT_EQ(r.value("rejected", ""), "the command ended without an answer");
}

TEST_F(Bridge, UnknownCommandIsRefused) {
    for (std::string name : {"Echo", "echo ", "nothing"}) {
        json r = call("main", name, json::object());
        EXPECT_EQ(r.value("type", ""), "string") << name;
        EXPECT_EQ(r.value("rejected", ""), "command " + name + " not found");
    }
}

TEST_F(Bridge, ArgumentsThatAreNotAnObjectAreRefused) {
    json r = call("main", "echo", json::array({1, 2}));
    EXPECT_EQ(r.value("type", ""), "string");
    EXPECT_EQ(ui::seen_calls().size(), 0u);
}

TEST_F(Bridge, EventsArriveInOrderFromManyThreads) {
    auto listened = ui::js("main", R"(
        window.got = [];
        window.other = 0;
        await window.__KAM_IPC__.listen('tick', (e) => window.got.push(e.payload));
        const id = await window.__KAM_IPC__.listen('gone', () => window.other++);
        await window.__KAM_IPC__.unlisten('gone', id);
        return true;)");
    ASSERT_TRUE(listened && *listened == true);

    constexpr int threads = 4, each = 300;
    std::vector<std::thread> ts;
    for (int t = 0; t < threads; ++t)
        ts.emplace_back([t] {
            for (int i = 0; i < each; ++i) {
                app::emit("tick", {{"t", t}, {"i", i}});
                if (t == 0 && i % 100 == 0) app::emit("gone", nullptr);
            }
        });
    for (auto& t : ts) t.join();
    app::emit("tick", {{"t", "last"}});

    bool all = ui::wait_until([] {
        auto n = ui::js("main", "return window.got.length;");
        return n && *n == threads * each + 1;
    });
    ASSERT_TRUE(all);
    auto got = ui::js("main", "return window.got;");
    ASSERT_TRUE(got);
    std::vector<int> next(threads, 0);
    for (std::size_t k = 0; k + 1 < got->size(); ++k) {
        int t = (*got)[k]["t"], i = (*got)[k]["i"];
        EXPECT_EQ(i, next[t]) << "thread " << t << " out of order";
        next[t] = i + 1;
    }
    EXPECT_EQ(got->back(), json({{"t", "last"}}));  // emitted after the others: delivered last
    EXPECT_EQ(ui::js("main", "return window.other;").value_or(json(-1)), 0);
}

// A burst bigger than one script reaches the page whole and in order: events nobody listens
// to are left out, and a listener that throws stops neither the others nor the next events.
TEST_F(Bridge, ABurstLargerThanOneScriptArrivesWholeAndInOrder) {
    auto listened = ui::js("main", R"(
        window.chunks = [];
        await window.__KAM_IPC__.listen('chunk', (e) => window.chunks.push([e.payload.n, e.payload.fill.length]));
        await window.__KAM_IPC__.listen('chunk', (e) => { if (e.payload.n % 7 === 3) throw new Error('refused'); });
        return true;)");
    ASSERT_TRUE(listened && *listened == true);

    constexpr int count = 64;
    const std::string fill(20000, 'x');  // 64 of them fill several scripts
    for (int n = 0; n < count; ++n) {
        app::emit("chunk", {{"n", n}, {"fill", fill}});
        app::emit("nobody", {{"n", n}});
    }
    ASSERT_TRUE(ui::wait_until([] {
        auto n = ui::js("main", "return window.chunks.length;");
        return n && *n == count;
    }));
    json want = json::array();
    for (int n = 0; n < count; ++n) want.push_back({n, 20000});
    EXPECT_EQ(ui::js("main", "return window.chunks;").value_or(json()), want);
}

// Work posted from a task runs on the main thread, even at a moment when the main loop is not
// iterating (GTK and WebKit must never be touched from the task's own thread).
TEST_F(Bridge, PostedWorkRunsOnTheMainThreadOnly) {
    std::thread::id ran_on;
    std::thread([&] { app::post([&] { ran_on = std::this_thread::get_id(); }); }).join();
    ASSERT_TRUE(ui::wait_until([&] { return ran_on != std::thread::id(); }));
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

// The main window showing a page that is not the app's own (here about:blank, the one other
// page it may show) runs no command, whatever the page sends.
TEST_F(Bridge, MainWindowOffTheAppPageRunsNothing) {
    // Loaded from here: a navigation the page starts can end the script that started it
    // before its answer comes back. No script runs until the load has finished, for the same
    // reason: one sent while the old page goes never answers.
    auto* view = app::find_window("main")->view;
    bool loaded = false;
    const auto on_load = +[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
        if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
    };
    const gulong watch = g_signal_connect(view, "load-changed", G_CALLBACK(on_load), &loaded);
    webkit_web_view_load_uri(view, "about:blank");
    const bool finished = ui::wait_until([&] { return loaded; });
    g_signal_handler_disconnect(view, watch);
    ASSERT_TRUE(finished);
    EXPECT_EQ(ui::js("main", "return location.href;").value_or(json()), "about:blank");
    auto r = ui::js("main", R"(
        const out = {};
        try {
            const r = await fetch('ipc://localhost/echo', {method: 'POST', body: '{"x":1}'});
            out.answer = await r.text();
        } catch (e) { out.threw = String(e); }
        if (window.__KAM_IPC__) {
            try { out.invoked = await window.__KAM_IPC__.invoke('echo', {x: 1}); }
            catch (e) { out.refused = String(e); }
        }
        return out;)");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_FALSE(r->contains("invoked")) << r->dump();
    EXPECT_EQ(r->value("answer", "").find("\"x\""), std::string::npos) << r->dump();
    EXPECT_TRUE(ui::seen_calls().empty());
}

TEST_F(Bridge, SecondWebViewIsRefused) {
    ui::open_window("other");
    // The transport is not injected there; a hand-made call is refused and runs nothing.
    EXPECT_EQ(ui::js("other", "return typeof window.__KAM_IPC__;").value_or(json()), "undefined");
    auto r = ui::js("other", R"(
        const r = await fetch('ipc://localhost/echo', {method: 'POST', body: '{}'});
        return JSON.parse(await r.text());)");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_TRUE(r->contains("err")) << r->dump();
    auto f = ui::js("other", R"(
        const r = await fetch('ipc://localhost/plugin%3Awindow%7Chide', {method: 'POST', body: '{}'});
        return JSON.parse(await r.text());)");
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->contains("err")) << f->dump();
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(app::find_window("other")->gtk)));
    EXPECT_TRUE(ui::seen_calls().empty());
}

}  // namespace
