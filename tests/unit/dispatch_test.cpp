// The dispatcher's argument rules and the shell's own synchronous commands, without a window.
#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <future>
#include <thread>

#include "shell/command/args/play.hpp"
#include "shell/command/described.hpp"
#include "platform/runtime/notify.hpp"
#include "platform/http/client.hpp"
#include "presence/presence.hpp"
#include "auth/commands.hpp"
#include "install/game/commands.hpp"
#include "install/prepare/commands.hpp"
#include "shell/game_folder/commands.hpp"
#include "presence/commands.hpp"
#include "shell/self_update/commands.hpp"
#include "shell/start/commands.hpp"
#include "shell/start/dispatch.hpp"
#include "shell/site/commands.hpp"
#include "shell/state/launcher.hpp"
#include "support/closed_origin.hpp"
#include "support/queued.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"

namespace {

using nlohmann::json;

// Members initialise in declaration order, so services is built after the data folder, app, state
// and presence it points to; each Fixture gets a fresh temporary folder and its own presence
// channel.
struct Fixture {
    support::TempDir data{"kam-dispatch"};
    TestApp app{data.path};
    Launcher st;
    Presence presence{runtime::make_channel<std::optional<Status>>()};
    command::Services services{Settings{}, app.handle, &st, &presence};

    // Dispatches and waits for the one answer (tasks answer from their own thread).
    std::optional<Result<json>> call(const std::string& name, json args) {
        // Shared ownership keeps the promise alive for as long as any copy of the reply exists,
        // including one answering from a task's thread.
        auto answer = std::make_shared<std::promise<Result<json>>>();
        auto got = answer->get_future();
        app::Call c{name, std::move(args),
                    app::make_reply([answer](Result<json> r) { answer->set_value(std::move(r)); })};
        // A false from dispatch, as for the unknown names in NamesAreExactAndExtraKeysIgnored,
        // gives nullopt, which callers tell apart from a command's own error.
        if (!shell::dispatch(services, c)) return std::nullopt;
        // Drops this thread's copy of the reply once dispatch has taken the call, leaving the copy
        // held by the command.
        c.reply = {};
        // A command that never answers becomes a failed result after 60 seconds instead of hanging
        // the test.
        if (got.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return fail("no answer");
        return got.get();
    }
};

TEST(Dispatch, RefusesBadArgumentsBeforeTheBodyRuns) {
    struct Row {
        std::string cmd;
        json args;
        std::string key;  // the argument the refusal names
    };
    // Each row breaks one argument: missing, wrongly typed, or out of range. For port, 70000 and
    // -1 fall outside 0..65535, 1.5 is fractional, "80" is a string, and 80.0 is refused although
    // its value is whole, because it is written as a floating-point number.
    const Row rows[] = {
        {"api", {{"method", "GET"}}, "path"},
        {"api", {{"path", "/x"}}, "method"},
        {"api", {{"method", 1}, {"path", "/x"}}, "method"},
        {"api", {{"method", "GET"}, {"path", nullptr}}, "path"},  // null is absent
        {"open", json::object(), "target"},
        {"open", {{"target", 5}}, "target"},
        {"ping", {{"host", true}}, "host"},
        {"boot", {{"quick", "yes"}}, "quick"},
        {"install", {{"quick", 1}}, "quick"},
        {"install_update", {{"force", "true"}}, "force"},
        {"play", {{"port", 70000}}, "port"},
        {"play", {{"port", -1}}, "port"},
        {"play", {{"port", 1.5}}, "port"},
        {"play", {{"port", "80"}}, "port"},
        {"play", json::parse(R"({"port": 80.0})"), "port"},
        {"play", {{"host", 7}}, "host"},
        {"play", {{"ranked", "no"}}, "ranked"},
        {"play", {{"join", false}}, "join"},
    };
    Fixture f;
    for (auto& row : rows) {
        auto r = f.call(row.cmd, row.args);
        ASSERT_TRUE(r.has_value()) << row.cmd;
        ASSERT_FALSE(r->has_value()) << row.cmd << " " << row.args.dump();
        const std::string& msg = r->error().message;
        // The refusal must name both the argument and the command.
        EXPECT_NE(msg.find(row.key), std::string::npos) << msg;
        EXPECT_NE(msg.find(row.cmd), std::string::npos) << msg;
    }
    // No play row got far enough to start a game.
    EXPECT_FALSE(f.st.game_running.load());
}

// Where each command is answered. The test thread holds the default main context, as the
// window thread does while its loop runs: a task command run here instead of on its own task
// would block the window (and the secret store refuses this thread, so `resume` would quietly
// answer null). `restart` is left out: it ends the process.
TEST(Dispatch, TaskCommandsAnswerOffTheDispatchingThread) {
    struct Row {
        std::string cmd;
        json args;
        bool task;
    };
    // Arguments that end the command quickly here; the others are called with none (the
    // move_game picker is cancelled).
    const std::map<std::string, json> quick_end = {
        {"api", {{"method", 1}}},    {"boot", {{"quick", "yes"}}},
        {"install", {{"quick", 1}}}, {"install_update", {{"force", "true"}}},
        {"open", {{"target", 5}}},   {"ping", {{"host", true}}},
        {"play", {{"port", 70000}}},
    };
    std::vector<Row> rows;
    // Rows come from the described commands, so each new command is covered; task is expected
    // exactly for entries described as Runs::task.
    for (const auto& entry : command::described()) {
        const std::string name(entry.name);
        if (name != "restart")
            rows.push_back({name, quick_end.contains(name) ? quick_end.at(name) : json::object(),
                            entry.runs == command::Runs::task});
    }
    ASSERT_FALSE(rows.empty());
    Fixture f;
    GMainContext* window_loop = g_main_context_default();
    // Owning the default context on this thread mirrors the window thread; the assertion stops the
    // test if another thread already owns it.
    ASSERT_TRUE(g_main_context_acquire(window_loop));
    const auto dispatching = std::this_thread::get_id();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.cmd);
        auto answered_on = std::make_shared<std::promise<std::thread::id>>();
        auto got = answered_on->get_future();
        app::Call c{row.cmd, row.args, app::make_reply([answered_on](Result<json>) {
                        answered_on->set_value(std::this_thread::get_id());
                    })};
        ASSERT_TRUE(shell::dispatch(f.services, c));
        c.reply = {};
        ASSERT_EQ(got.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "no answer";
        // A task command must answer on another thread, and a main-thread command on this one.
        EXPECT_EQ(got.get() != dispatching, row.task);
    }
    g_main_context_release(window_loop);
}

// The subsystems' tables joined: every command of the page has exactly one row.
TEST(Dispatch, TheProgramsTableHasEachCommandOnce) {
    auto table = shell::program_commands();
    ASSERT_TRUE(table.has_value()) << table.error().message;
    std::vector<std::string_view> names;
    for (const auto& [name, row] : *table) {
        // Each row's own name matches its key and every body is set.
        EXPECT_EQ(name, row.name);
        EXPECT_NE(row.body, nullptr) << name;
        names.push_back(name);
    }
    std::vector<std::string_view> expected;
    for (const auto& entry : command::described()) expected.push_back(entry.name);
    // Compared as vectors, so the joined table must also iterate in the order described() lists.
    EXPECT_EQ(names, expected);
}

// The rows and the bridge's description must name the same commands, each once.
TEST(Dispatch, JoinRefusesRowsThatDisagreeWithTheDescription) {
    // A stub body answering null; join looks only at names.
    auto body = [](command::Services&, const json&, std::optional<FifoPlace>) -> Result<json> { return json(nullptr); };
    const command::Row twice[] = {{"ping", body}, {"ping", body}};
    const command::Row undescribed[] = {{"shutdown", body}};
    const command::Row one[] = {{"ping", body}};

    std::vector<std::span<const command::Row>> all;
    // Each call resets all to the program's own tables and returns a copy, so with() adds one
    // extra table without changing the next case.
    auto program = [&all] {  // the program's tables as spans, to add a planted one to
        const auto tables = shell::subsystem_tables();
        all.assign(tables.begin(), tables.end());
        return all;
    };
    auto fine = shell::join(program());
    ASSERT_TRUE(fine.has_value()) << fine.error().message;
    // join carries each description's Runs into the row.
    EXPECT_EQ(fine->at("open").runs, command::Runs::main_thread);
    EXPECT_EQ(fine->at("ping").runs, command::Runs::task);

    struct Case {
        std::vector<std::span<const command::Row>> tables;
        std::string name;
        std::string why;
    };
    auto with = [&](std::span<const command::Row> extra) {
        auto t = program();
        t.push_back(extra);
        return t;
    };
    // The cases are a duplicate within one table, a duplicate across tables, a whole table
    // repeated, a row with no description, and a described command left without a row. {twice}
    // alone also leaves every other command without a row, yet the error names ping, so duplicates
    // are reported ahead of missing rows.
    const Case cases[] = {
        {{twice}, "ping", "has two rows"},
        {with(one), "ping", "has two rows"},
        {{shell::commands(), site::commands(), shell::commands()}, "open", "has two rows"},
        {with(undescribed), "shutdown", "has a row but no description"},
        {{site::commands()}, "boot", "is described but has no row"},
    };
    for (const auto& c : cases) {
        auto r = shell::join(c.tables);
        ASSERT_FALSE(r.has_value()) << c.name;
        EXPECT_EQ(r.error().message, "the command " + c.name + " " + c.why);
    }
}

// The table of calls the page stand-in answers too (web/tests/bridge.test.js): each refused
// with the same text, or taken.
TEST(Dispatch, TheDecoderAnswersTheSharedTableOfCalls) {
    std::ifstream in(KAM_FIXTURES "/bridge/calls.json");
    const json table = json::parse(in);
    ASSERT_FALSE(table.at("calls").empty());
    for (const auto& c : table.at("calls")) {
        const auto& cmd = c.at("command").get_ref<const std::string&>();
        SCOPED_TRACE(cmd + " " + c.at("args").dump());
        const command::Described* entry = command::described(cmd);
        ASSERT_NE(entry, nullptr);
        // Only the decoder is exercised; no command body runs. A null refusal means the arguments
        // are accepted, otherwise the text must match exactly.
        auto r = entry->check(c.at("args"));
        if (c.at("refusal").is_null()) {
            EXPECT_TRUE(r.has_value()) << r.error().message;
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().message, c.at("refusal").get<std::string>());
        }
    }
}

// The decoder's integer rule for "port", as the page may write it.
TEST(Dispatch, PortBoundsAndAbsentValues) {
    struct Row {
        json value;
        bool ok;
    };
    // Both bounds 0 and 65535 are accepted and 65536 refused; -0 is accepted, and null counts as
    // absent. 1e3 is parsed as a floating-point number, so it is refused although its value 1000
    // is in range.
    const Row rows[] = {{json::parse("0"), true},  {json::parse("65535"), true}, {json::parse("65536"), false},
                        {json::parse("-0"), true}, {json(nullptr), true},        {json::parse("1e3"), false}};
    for (auto& row : rows) {
        command::PlayArgs a;
        auto r = decode(json{{"port", row.value}}, a);
        EXPECT_EQ(r.has_value(), row.ok) << row.value.dump();
        // The stored port is compared only when decoding succeeded and a value was given.
        if (r && !row.value.is_null()) {
            EXPECT_EQ(a.port, row.value.get<std::uint16_t>());
        }
    }
    // An explicit null and a missing key both leave port empty.
    for (const json& absent : {json{{"port", nullptr}}, json::object()}) {
        command::PlayArgs a;
        ASSERT_TRUE(decode(absent, a));
        EXPECT_FALSE(a.port.has_value()) << absent.dump();
    }
}

TEST(Dispatch, NamesAreExactAndExtraKeysIgnored) {
    Fixture f;
    // A mis-cased, padded, hyphenated, empty or plugin-style name is not dispatched at all.
    for (std::string name : {"Open", "open ", "stop-game", "", "plugin:window|hide"})
        EXPECT_FALSE(f.call(name, json::object()).has_value()) << name;
    // An unknown extra key is ignored and stop_game still answers null.
    auto r = f.call("stop_game", {{"foo", 1}});
    ASSERT_TRUE(r && r->has_value());
    EXPECT_EQ(**r, json(nullptr));
}

TEST(Dispatch, SetPresenceQueuesTheDecodedStatusOrNothing) {
    struct Row {
        json args;
        bool ok;
        std::optional<std::string> details;  // of the queued status; empty: a clear was queued
    };
    const Row rows[] = {
        {{{"status", nullptr}}, true, std::nullopt},
        {json::object(), true, std::nullopt},
        {{{"status", {{"details", "Online"}, {"buttons", json::array()}}}}, true, "Online"},
        {{{"status", json::parse(R"(["Lobby",null,null,[]])")}}, true, "Lobby"},
        {{{"status", json::parse(R"({"details":"x","party":[1,null],"buttons":[]})")}}, false, {}},
        {{{"status", json::parse(R"(["x",null,[]])")}}, false, {}},
    };
    for (auto& row : rows) {
        // A fresh Fixture per row, so the queue holds only this call's status.
        Fixture f;
        auto r = f.call("set_presence", row.args);
        ASSERT_TRUE(r.has_value());
        // Everything the call sent on the presence channel: one empty value for a clear, one
        // status for a set.
        const auto q = take_queued(f.presence.sender);
        if (!row.ok) {
            ASSERT_FALSE(r->has_value()) << row.args.dump();
            EXPECT_NE(r->error().message.find("status"), std::string::npos) << r->error().message;
            EXPECT_TRUE(q.empty()) << row.args.dump();  // the earlier activity stays
            continue;
        }
        ASSERT_TRUE(r->has_value()) << row.args.dump() << ": " << r->error().message;
        EXPECT_EQ(**r, json(nullptr));
        ASSERT_EQ(q.size(), 1u) << row.args.dump();
        EXPECT_EQ(q.front().has_value(), row.details.has_value()) << row.args.dump();
        if (row.details && q.front()) {
            EXPECT_EQ(q.front()->details, *row.details);
        }
    }
}

// A refused value is shown by its start alone, however long or deeply nested it is, and the
// rest of it is never walked. (A value a command takes whole is refused past the depth limit
// by the bridge, on the call's text: tests/ui/commands_test.cpp.)
TEST(Dispatch, RefusalsShowTheStartOfAValueOnly) {
    // Wraps inner in levels one-element arrays by moving, building a 100000-deep value without
    // copying it.
    const auto nested = [](std::size_t levels, json inner) {
        for (std::size_t i = 0; i < levels; ++i) {
            json outer = json::array();
            outer.push_back(std::move(inner));  // moved: nothing here walks the value
            inner = std::move(outer);
        }
        return inner;
    };
    const auto member = [](const std::string& key, json value) {
        json object = json::object();
        object[key] = std::move(value);
        return object;
    };
    json wide = json::array();
    for (int i = 0; i < 1000000; ++i) wide.push_back(i);
    // A refusal shows the value's first 37 characters and then "...". The wide row bears this out:
    // "[0,1,2,...,14," is 36 characters and the next "1" is the 37th. The member row keeps the 5
    // characters of {"a": followed by 32 brackets.
    const std::string deep_start = std::string(37, '[') + "...";
    struct Row {
        std::string cmd, key;
        json value;
        std::string refusal;
    };
    Row rows[] = {
        {"open", "target", nested(100000, 1), "expected a string, got " + deep_start},
        {"open", "target", member("a", nested(100000, 1)), R"(expected a string, got {"a":)" + deep_start.substr(5)},
        {"open", "target", wide, "expected a string, got [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,1..."},
        {"play", "port", nested(100000, 80), "expected an integer from 0 to 65535, got " + deep_start},
        {"play", "host", nested(100000, "h"), "expected a string, got " + deep_start},
        {"set_presence", "status", nested(100000, "x"), "invalid length 1, expected struct Status with 4 elements"},
    };
    Fixture f;
    for (auto& row : rows) {
        SCOPED_TRACE(row.cmd + " " + row.key);
        // The value is moved into the call, so the test itself never copies or walks it.
        auto r = f.call(row.cmd, member(row.key, std::move(row.value)));
        ASSERT_TRUE(r.has_value());
        ASSERT_FALSE(r->has_value());
        // The shared refusal form: the argument in backticks, the command, then the decoder's own
        // text.
        EXPECT_EQ(r->error().message, "invalid args `" + row.key + "` for command " + row.cmd + ": " + row.refusal);
    }
}

// With no game running, stop_game leaves no signal behind. While one runs, two calls leave a
// single pending wake-up: notify_clear reports it once, then nothing.
TEST(StopGame, WakesOnlyWhileAGameRuns) {
    Fixture f;
    ASSERT_TRUE(f.call("stop_game", json::object()));
    EXPECT_FALSE(notify_clear(f.st.stop_signal));  // nothing left behind for a later launch
    f.st.game_running = true;
    f.call("stop_game", json::object());
    f.call("stop_game", json::object());
    EXPECT_TRUE(notify_clear(f.st.stop_signal));  // one pending wake-up, not two
    EXPECT_FALSE(notify_clear(f.st.stop_signal));
}

TEST(Open, AcceptsHttpsMailAndFoldersOnly) {
    // A stand-in xdg-open on PATH records what it was given: how many arguments, and the first.
    auto dir = std::filesystem::temp_directory_path() / ("kam-open-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::create_directories(dir / "folder");
    std::filesystem::create_directories(dir / "line\nbreak");
    std::ofstream(dir / "file") << "x";
    auto log = dir / "log";
    {
        std::ofstream s(dir / "bin" / "xdg-open");
        // Each call appends the argument count, a colon and the first argument, ended by a NUL
        // byte, so a target holding a newline stays one record when read back split on NUL.
        s << "#!/bin/sh\nprintf '%s:%s\\000' \"$#\" \"$1\" >> '" << log.string() << "'\n";
    }
    // owner_all includes the execute bit, which PATH lookup needs.
    std::filesystem::permissions(dir / "bin" / "xdg-open", std::filesystem::perms::owner_all);
    std::string old_path = getenv("PATH");
    setenv("PATH", (dir / "bin").c_str(), 1);

    struct Row {
        std::string target;
        bool ok;
    };
    const Row rows[] = {
        {"https://", true},
        {"https://example.com/a", true},
        {"mailto:", true},
        {(dir / "folder").string(), true},
        {"http://example.com", false},
        {"HTTPS://example.com", false},
        {"mailto", false},
        {(dir / "file").string(), false},
        {"", false},
        {"file:///etc", false},
        // Any byte but NUL goes through, as the one argument of xdg-open.
        {"https://a\nb", true},
        {"mailto:a\tb", true},
        {"https://a\x7f b", true},
        {"https://\x1b[0m", true},
        {(dir / "line\nbreak").string(), true},
        {std::string("https://a\0b", 11), false},
        {std::string("mailto:\0", 8), false},
        {(dir / "folder").string() + std::string("\0x", 2), false},  // would name the folder alone
    };
    std::vector<std::string> expected;
    for (auto& row : rows) {
        auto r = open(row.target);
        EXPECT_EQ(r.has_value(), row.ok) << row.target;
        if (row.ok) {
            // Each accepted target must reach the handler as exactly one argument, unchanged.
            expected.push_back("1:" + row.target);
        } else {
            EXPECT_EQ(r.error().message, "refusing to open");
        }
    }
    std::vector<std::string> seen;
    // open returns before the handler has written, so the log is reread every 100 ms for up to 60
    // seconds until it has as many records as expected; both lists are sorted because the launches
    // may finish in any order.
    for (int i = 0; i < 600 && seen.size() < expected.size(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        seen.clear();
        std::ifstream in(log);
        for (std::string one; std::getline(in, one, '\0');) seen.push_back(one);
    }
    std::sort(seen.begin(), seen.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);

    // With no handler on PATH the error is not the refusal text. PATH is restored before the
    // assertion, so a failure cannot leave it changed for later tests.
    setenv("PATH", "/nonexistent", 1);  // no handler at all: the system's text
    auto r = open("https://example.com");
    setenv("PATH", old_path.c_str(), 1);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().message, "refusing to open");
    std::filesystem::remove_all(dir);
}

// A failed command answers the library's own text and writes nothing of its own.
TEST(Dispatch, AFailedCommandAnswersTheLibrarysTextAndLogsNothing) {
    const ClosedOrigin nobody;
    const std::string origin = nobody.origin();

    Fixture f;
    f.st.client = *http::make_client({"KaM-Launcher/0.1.27", ""});
    // The api command is pointed at an origin nobody answers on.
    f.services.settings.site_origin = origin;
    // Captures standard error around the call to prove the command writes nothing there.
    testing::internal::CaptureStderr();
    auto r = f.call("api", {{"method", "GET"}, {"path", "/api/launcher/me"}});
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.has_value());
    ASSERT_FALSE(r->has_value());
    EXPECT_NE(r->error().message.find("Couldn't connect to server"), std::string::npos) << r->error().message;
    // The error ends with the full URL in parentheses: the origin followed by the requested path.
    EXPECT_TRUE(r->error().message.ends_with(" (" + origin + "/api/launcher/me)")) << r->error().message;
    EXPECT_EQ(log, "");
}

}  // namespace
