// The command table and the dispatch rules. Each row decodes its arguments before its body
// runs; a task's at the start of its task.
#include "shell/start/dispatch.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "auth/commands.hpp"
#include "install/game/commands.hpp"
#include "shell/game_folder/commands.hpp"
#include "install/prepare/commands.hpp"
#include "platform/runtime/fifo_lock.hpp"
#include "platform/runtime/task.hpp"
#include "shell/command/described.hpp"
#include "presence/commands.hpp"
#include "shell/self_update/commands.hpp"
#include "shell/start/commands.hpp"
#include "shell/site/commands.hpp"
#include "shell/state/launcher.hpp"

namespace shell {

namespace {

using nlohmann::json;

const Table& table() {
    static const Table t = [] {
        auto joined = program_commands();
        if (!joined) {  // a fault of the build, caught by the tests before any release
            std::fprintf(stderr, "kam-launcher: %s\n", joined.error().message.c_str());
            std::abort();
        }
        return std::move(*joined);
    }();
    return t;
}

Result<json> answer_of(command::Body body, command::Services& s, const app::Call& call,
                       std::optional<FifoPlace> place) {
    Result<json> answer = fail("internal error");
    try {
        answer = body(s, call.args, std::move(place));
    } catch (const std::exception& e) {
        answer = fail(std::string("internal error: ") + e.what());
    } catch (...) {}
    return answer;
}

}  // namespace

Result<Table> join(std::span<const std::span<const command::Row>> tables) {
    Table t;
    for (auto rows : tables)
        for (const auto& row : rows)
            if (!t.emplace(row.name, Command{row.name, command::Runs::task, row.body, row.op_lock_at_call}).second)
                return fail("the command " + std::string(row.name) + " has two rows");
    for (auto& [name, c] : t) {
        const command::Described* entry = command::described(name);
        if (!entry) return fail("the command " + std::string(name) + " has a row but no description");
        c.runs = entry->runs;
    }
    for (const auto& entry : command::described())
        if (!t.contains(entry.name))
            return fail("the command " + std::string(entry.name) + " is described but has no row");
    return t;
}

std::span<const std::span<const command::Row>> subsystem_tables() {
    static const std::span<const command::Row> tables[] = {
        auth::commands(),    game::commands(),        game_folder::commands(), install::commands(),
        discord::commands(), self_update::commands(), shell::commands(),       site::commands(),
    };
    return tables;
}

Result<Table> program_commands() {
    return join(subsystem_tables());
}

bool dispatch(command::Services& services, app::Call& call, Spawn spawn) {
    auto it = table().find(call.command);
    if (it == table().end()) return false;
    command::Body body = it->second.body;
    if (it->second.runs == command::Runs::main_thread) {
        call.reply(answer_of(body, services, call, std::nullopt));
        return true;
    }
    command::Services* s = &services;
    // Moved, not copied: the arguments may be large, and the main thread should not walk them.
    app::Reply reply = call.reply;
    try {
        // Taken here, in the order of the calls: a task that starts late still gets op_lock
        // before those of later calls. Handed to the body, which gives it up when it ends
        // without using it: before the answer, as once answered the caller may end the
        // Launcher. Shared only because a task's function is copyable; the task moves it out.
        std::shared_ptr<std::optional<FifoPlace>> place = std::make_shared<std::optional<FifoPlace>>();
        if (it->second.op_lock_at_call && services.st) place->emplace(services.st->op_lock);
        spawn([body, s, call = std::move(call), place = std::move(place)]() mutable {
            auto answer = answer_of(body, *s, call, std::move(*place));
            place->reset();
            call.reply(std::move(answer));
        });
    } catch (const std::exception& e) {  // no thread to be had: answer now, never throw into GTK
        reply(fail(std::string("cannot start the command: ") + e.what()));
    }
    return true;
}

}  // namespace shell
