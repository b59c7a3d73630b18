// The command table. Arguments are decoded before any step of a body; asynchronous commands
// decode at the start of their task.
#include "shell/dispatch.hpp"

#include <cstdio>
#include <exception>
#include <map>

#include "auth/commands.hpp"
#include "game_folder/commands.hpp"
#include "game/commands.hpp"
#include "install/commands.hpp"
#include "platform/runtime/task.hpp"
#include "self_update/commands.hpp"
#include "shell/args.hpp"
#include "shell/commands.hpp"
#include "site/commands.hpp"

namespace shell {

namespace {

using nlohmann::json;
using Body = Result<json> (*)(Services&, const json&);

// Turns any body's result into the page's JSON answer. An error passes through unchanged and void
// becomes null. A json is moved as it is. A value with has_value(), such as std::optional, becomes
// its content, or null when empty, so move_game's cancelled pick answers null. Any other value is
// converted by nlohmann::json.
template <class T>
Result<json> to_json(Result<T> r) {
    if (!r) return std::unexpected(r.error());
    if constexpr (std::is_void_v<T>)
        return json(nullptr);
    else if constexpr (std::is_same_v<T, json>)
        return std::move(*r);
    else {
        json out = nullptr;
        if constexpr (requires { r->has_value(); }) {
            if (r->has_value()) out = **r;
        } else {
            out = *r;
        }
        return out;
    }
}

// Declares `var` from a Result and returns its error from the enclosing body at once, so a bad
// argument fails the call before any work starts.
#define TRY(var, expr)                              \
    auto var = (expr);                              \
    if (!var) return std::unexpected(var.error())

Result<json> api(Services& s, const json& a) {
    TRY(method, args::text(a, "api", "method"));
    TRY(path, args::text(a, "api", "path"));
    return site::api(s.settings, *s.st, *method, *path, args::opt_any(a, "body"));
}

Result<json> boot(Services& s, const json& a) {
    TRY(quick, args::opt_bool(a, "boot", "quick"));
    return self_update::boot(s.settings, s.app, *s.st, quick->value_or(false));
}

Result<json> cancel_login(Services& s, const json&) {
    auth::cancel_login(s.app);
    return json(nullptr);
}

Result<json> game_dir(Services& s, const json&) { return to_json(game_folder::game_dir(s.app)); }

Result<json> install(Services& s, const json& a) {
    TRY(quick, args::opt_bool(a, "install", "quick"));
    return install::install(s.settings, s.app, *s.st, quick->value_or(false));
}

Result<json> install_update(Services& s, const json& a) {
    TRY(force, args::opt_bool(a, "install_update", "force"));
    return to_json(self_update::install_update(s.settings, s.app, force->value_or(false)));
}

Result<json> login(Services& s, const json&) { return auth::login(s.settings, s.app, *s.st); }
Result<json> logout(Services& s, const json&) { return to_json(auth::logout(s.settings, *s.st)); }
Result<json> move_game(Services& s, const json&) { return to_json(game_folder::move_game(s.app, *s.st)); }

Result<json> open(Services&, const json& a) {
    TRY(target, args::text(a, "open", "target"));
    return to_json(shell::open(*target));
}

Result<json> pack_counts(Services& s, const json&) { return to_json(game_folder::pack_counts(s.app)); }

Result<json> ping(Services&, const json& a) {
    TRY(host, args::text(a, "ping", "host"));
    // When site::ping gives nothing, the answer is null rather than a failure.
    auto ms = site::ping(*host);
    return ms ? json(*ms) : json(nullptr);
}

// Every argument is decoded and checked before any field of p is filled, so an invalid port or
// opts fails before game::play runs. A decode error of opts is reported as an invalid "opts"
// argument carrying the decoder's message.
Result<json> play(Services& s, const json& a) {
    game::PlayArgs p;
    TRY(host, args::opt_text(a, "play", "host"));
    TRY(port, args::opt_u16(a, "play", "port"));
    TRY(ranked, args::opt_bool(a, "play", "ranked"));
    TRY(join, args::opt_text(a, "play", "join"));
    if (auto raw = args::opt_any(a, "opts")) {
        auto opts = game::decode_opts(*raw);
        if (!opts) return std::unexpected(args::invalid("play", "opts", opts.error().message));
        p.opts = std::move(*opts);
    }
    p.host = std::move(*host);
    p.port = *port;
    p.ranked = ranked->value_or(false);
    p.join = std::move(*join);
    return to_json(game::play(s.settings, s.app, *s.st, p));
}

Result<json> restart(Services& s, const json&) { self_update::restart(s.app); }

Result<json> resume(Services& s, const json&) { return auth::resume(s.settings, *s.st); }

Result<json> set_presence(Services& s, const json& a) {
    std::optional<presence::Status> status;
    // An absent status leaves the optional empty, and the empty optional is still passed on to
    // set_presence.
    if (auto raw = args::opt_any(a, "status")) {
        auto st = presence::decode_status(*raw);
        if (!st) return std::unexpected(args::invalid("set_presence", "status", st.error().message));
        status = std::move(*st);
    }
    presence::set_presence(*s.presence, std::move(status));
    return json(nullptr);
}

Result<json> stop_game(Services& s, const json&) {
    game::stop_game(*s.st);
    return json(nullptr);
}

#undef TRY

struct Command {
    bool task;  // runs as its own task; else on the main thread
    Body body;
};

// Built once, on first use. The transparent comparator std::less<> lets find look up any type that
// compares with std::string.
const std::map<std::string, Command, std::less<>>& table() {
    static const std::map<std::string, Command, std::less<>> t = {
        {"api", {true, api}},
        {"boot", {true, boot}},
        {"cancel_login", {false, cancel_login}},
        {"game_dir", {false, game_dir}},
        {"install", {true, install}},
        {"install_update", {true, install_update}},
        {"login", {true, login}},
        {"logout", {true, logout}},
        {"move_game", {true, move_game}},
        {"open", {false, open}},
        {"pack_counts", {false, pack_counts}},
        {"ping", {true, ping}},
        {"play", {true, play}},
        {"restart", {false, restart}},
        {"resume", {true, resume}},
        {"set_presence", {false, set_presence}},
        {"stop_game", {false, stop_game}},
    };
    return t;
}

void log_failure(const std::string& command, const Error& e) {
    // Flushed at once so the line reaches the log even if the process ends soon after.
    std::fprintf(stderr, "kam-launcher: %s: %s (%s)\n", command.c_str(), e.message.c_str(), e.detail.c_str());
    std::fflush(stderr);
}

void run(Body body, Services& s, const app::Call& call) {
    // The answer starts as a failure, so an exception of unknown type, caught and ignored below,
    // still answers "internal error", while a std::exception adds its own text. Whatever the body
    // does, exactly one reply is sent.
    Result<json> answer = fail("internal error");
    try {
        answer = body(s, call.args);
    } catch (const std::exception& e) {
        answer = fail(std::string("internal error: ") + e.what());
    } catch (...) {
    }
    // The page is told in plain words; the words of the library behind them go to the log.
    if (!answer && !answer.error().detail.empty()) log_failure(call.command, answer.error());
    call.reply(std::move(answer));
}

}  // namespace

bool dispatch(Services& services, app::Call& call) {
    // Main-thread commands run and reply before this returns; task commands are handed to spawn
    // and reply from their task later.
    auto it = table().find(call.command);
    if (it == table().end()) return false;
    Body body = it->second.body;
    if (!it->second.task) {
        run(body, services, call);
        return true;
    }
    // Services live as long as the process and so outlive every task, which makes a raw pointer in
    // the capture enough.
    Services* s = &services;
    // Moved, not copied: the arguments may be large, and the main thread should not walk them.
    app::Reply reply = call.reply;
    // reply was copied out before call is moved into the lambda, so a failed spawn can still
    // answer through it.
    try {
        spawn([body, s, call = std::move(call)] { run(body, *s, call); });
    } catch (const std::exception& e) {  // no thread to be had: answer now, never throw into GTK
        reply(fail(std::string("cannot start the command: ") + e.what()));
    }
    return true;
}

}  // namespace shell
