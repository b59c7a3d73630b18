// The program's own dispatcher behind the real web view: what the page sees of argument
// refusals, unknown names and the synchronous commands.
#include "presence/presence.hpp"
#include "shell/start/dispatch.hpp"
#include "shell/state/launcher.hpp"

#include "harness.hpp"
#include "program_window.hpp"
#include "support/queued.hpp"
#undef Status  // Xlib's, from the harness; ours is the presence record

namespace {

using nlohmann::json;

json invoke(const std::string& cmd, const json& args) {
    auto r = ui::js("main", "try { return {ok: await window.__KAM_IPC__.invoke(" + json(cmd).dump() + ", " +
                                args.dump() + ")}; } catch (e) { return {rejected: e, type: typeof e}; }");
    return r ? *r : json({{"script", r.error().message}});
}

struct Program {
    Launcher st;
    Presence presence{runtime::make_channel<std::optional<Status>>()};
    command::Services services{Settings{}, {}, &st, &presence};
};

Program& program() {
    static Program* p = new Program();
    return *p;
}

class Commands : public ::testing::Test {
protected:
    void SetUp() override { ui::open_program_window(program().services); }
};

TEST_F(Commands, RefusalsReachThePageAsBareStrings) {
    struct Row {
        std::string cmd;
        json args;
        std::string names;  // a part of the message
    };
    const Row rows[] = {
        {"Open", {{"target", "https://example.com"}}, "not found"},
        {"open ", {{"target", "https://example.com"}}, "not found"},
        {"open", json::object(), "target"},
        {"open", {{"target", "http://example.com"}}, "refusing to open"},
        {"open", {{"target", std::string("https://a\0b", 11)}}, "refusing to open"},
        {"play", {{"port", 70000}}, "port"},
        {"play", {{"port", -1}}, "port"},
        {"play", {{"port", 1.5}}, "port"},
        {"play", {{"port", "80"}}, "port"},
        {"api", {{"method", "GET"}, {"foo", 1}}, "path"},
        {"set_presence", {{"status", json::parse(R"(["x",null,[]])")}}, "struct Status with 4 elements"},
    };
    for (auto& row : rows) {
        json r = invoke(row.cmd, row.args);
        EXPECT_EQ(r.value("type", ""), "string") << row.cmd << " " << r.dump();
        EXPECT_NE(r.value("rejected", "").find(row.names), std::string::npos) << row.cmd << " " << r.dump();
    }
    EXPECT_FALSE(program().st.game_running.load());  // `play` never ran a step
    EXPECT_TRUE(take_queued(program().presence.sender).empty());
}

// A body nested far deeper than any command reads is refused before it is taken apart, on the
// main thread and for task commands alike, whatever field holds it; the program lives on.
// A few hundred levels are read as usual.
TEST_F(Commands, DeeplyNestedBodiesAreRefusedAndTheProgramLivesOn) {
    struct Row {
        std::string cmd;
        std::string key;
        int depth;
        json answer;  // the bridge's envelope, or {"err": a part of the message}
    };
    const std::string too_deep = "the arguments are nested more than 512 levels deep";
    const Row rows[] = {
        {"open", "target", 200000, {{"err", too_deep}}},  // its refusal would quote the value
        {"open", "unread", 200000, {{"err", too_deep}}},
        {"stop_game", "unread", 200000, {{"err", too_deep}}},
        {"ping", "unread", 200000, {{"err", too_deep}}},  // a task command: its call is handed over
        {"open", "target", 400, {{"err", "expected a string"}}},
        {"stop_game", "unread", 400, {{"ok", nullptr}}},
        {"ping", "unread", 400, {{"err", "missing required key host"}}},
        {"ping", "unread", 600, {{"err", too_deep}}},
    };
    for (auto& row : rows) {
        auto r = ui::js("main", "const d = " + std::to_string(row.depth) + ";" + "const body = '{\"" + row.key +
                                    "\":' + '['.repeat(d) + ']'.repeat(d) + '}';" +
                                    "const r = await fetch('ipc://localhost/" + row.cmd +
                                    "', {method: 'POST', body});" + "return JSON.parse(await r.text());");
        ASSERT_TRUE(r) << row.cmd << " " << row.depth << ": " << r.error().message;
        if (row.answer.contains("ok")) {
            EXPECT_EQ(*r, row.answer) << row.cmd << " " << row.depth;
        } else {
            ASSERT_TRUE(r->contains("err")) << row.cmd << " " << row.depth << ": " << r->dump();
            EXPECT_NE((*r)["err"].get<std::string>().find(row.answer["err"].get<std::string>()), std::string::npos)
                << row.cmd << " " << row.depth << ": " << r->dump();
        }
    }
    EXPECT_EQ(invoke("stop_game", json::object()), json({{"ok", nullptr}}));
}

TEST_F(Commands, SynchronousCommandsAnswerNull) {
    EXPECT_EQ(invoke("stop_game", {{"foo", 1}}), json({{"ok", nullptr}}));
    EXPECT_EQ(invoke("set_presence", {{"status", nullptr}}), json({{"ok", nullptr}}));
    EXPECT_EQ(invoke("set_presence", json::object()), json({{"ok", nullptr}}));
    const auto q = take_queued(program().presence.sender);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_FALSE(q[0].has_value());
    EXPECT_FALSE(q[1].has_value());
}

}  // namespace
