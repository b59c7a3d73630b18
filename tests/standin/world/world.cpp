// Starts the world: the stand-in server with every service's routes, the game files with the
// stand-in game as the loader's main class, the game server, the chat socket, the ticker of
// the match cycle, and the control routes under "/_world/".
#include "standin/world/world.hpp"

#include <ctime>
#include <stdexcept>

#include "standin/world/internal.hpp"

namespace world {
namespace {

using namespace std::chrono_literals;

// Sorts a request path into a service name by prefix, where the first match wins and anything
// unmatched counts as "assets". For example, "/launcher/latest.json" gives "site" and "/session/x"
// gives "session-server".
std::string service_of(const std::string& path) {
    if (path.starts_with("/oauth20_")) return "microsoft";
    if (path == "/user/authenticate") return "xbox";
    if (path == "/xsts/authorize") return "xsts";
    if (path.starts_with("/authentication/") || path.starts_with("/minecraft/")) return "game-services";
    if (path.starts_with("/session/")) return "session-server";
    if (path.starts_with("/mc/") || path.starts_with("/v1/")) return "manifest";
    if (path.starts_with("/maven/") || path.starts_with("/net/minecraftforge/")) return "loader-maven";
    if (path.starts_with("/v3/") || path.starts_with("/java/")) return "java-runtime";
    if (path.starts_with("/api/") || path.starts_with("/launcher/") || path.starts_with("/files/") ||
        path.starts_with("/maps/"))
        return "site";
    return "assets";
}

// The stand-in game as one more loader library, its main class the loader's, and the class
// path and quick play arguments of the real base document.
void add_game(standin::GameFiles& files) {
    // javac returns class name and bytes pairs, and each becomes a jar entry after a minimal
    // manifest.
    auto classes = standin::javac({{"StandinGame.java", standin::read(KAM_STANDIN_GAME_SOURCE)}});
    std::vector<standin::ZipEntry> entries = {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n"}};
    for (auto& [name, bytes] : classes) entries.emplace_back(name, bytes);
    const auto jar = standin::zip(entries);
    const std::string path = "kam/standin/game/1.0/game-1.0.jar";
    files.serve("/maven/" + path, jar);
    // The library entry records the sha1 and size of the same jar bytes served above, so a
    // launcher that checks downloads accepts it.
    files.loader_doc["libraries"].push_back({{"downloads",
                                              {{"artifact",
                                                {{"path", path},
                                                 {"sha1", standin::sha1(jar)},
                                                 {"size", jar.size()},
                                                 {"url", files.origin + "/maven/" + path}}}}},
                                             {"name", "kam.standin:game:1.0"}});
    files.loader_doc["mainClass"] = "StandinGame";
    files.base_doc["arguments"]["jvm"].push_back("-cp");
    files.base_doc["arguments"]["jvm"].push_back("${classpath}");
    for (const char* a : {"--uuid", "${auth_uuid}", "--accessToken", "${auth_access_token}"})
        files.base_doc["arguments"]["game"].push_back(a);
    // The quick play pair is added only under a rule that allows it when the
    // is_quick_play_multiplayer feature is true.
    files.base_doc["arguments"]["game"].push_back(
        {{"rules", {{{"action", "allow"}, {"features", {{"is_quick_play_multiplayer", true}}}}}},
         {"value", {"--quickPlayMultiplayer", "${quickPlayMultiplayer}"}}});
    // Publishing comes last, after every edit to the loader and base documents.
    files.installer(standin::Installer::ok);
    files.publish();
}

// Turns one logged request into JSON. A missing authorization or user-agent header becomes an
// empty string, and the lookup uses lowercase header names.
json seen_json(const standin::Seen& q) {
    auto auth = q.headers.find("authorization");
    auto agent = q.headers.find("user-agent");
    // A body counts as text when it is at most 4096 bytes and has no NUL byte. Otherwise only its
    // size is logged, so a 5000-byte body shows as "(5000 bytes)".
    const bool text = q.body.size() <= 4096 && q.body.find('\0') == std::string::npos;
    return {{"service", service_of(q.path)},
            {"method", q.method},
            {"path", q.path},
            {"query", q.query},
            {"authorization", auth == q.headers.end() ? "" : auth->second},
            {"user-agent", agent == q.headers.end() ? "" : agent->second},
            {"body", text ? q.body : "(" + std::to_string(q.body.size()) + " bytes)"},
            {"connection", q.peer_port},
            {"at_us", std::chrono::duration_cast<std::chrono::microseconds>(q.at.time_since_epoch()).count()}};
}

void route_control(World& w) {
    auto& s = *w.server;
    standin::route(s, "GET", "/_world/log", [&w](const standin::Seen&) { return json_reply(log(w)); });
    standin::route(s, "GET", "/_world/state", [&w](const standin::Seen&) {
        std::lock_guard l(w.m);
        // Indexed by the phase enum's integer value, so this list must stay in the enum's order.
        const char* names[] = {"idle", "queued", "offer", "vote", "match_no_host", "match_host"};
        return json_reply({{"phase", names[static_cast<int>(w.phase)]},
                           {"connected", w.connected},
                           {"lobby", w.lobby ? (*w.lobby)["id"] : json(nullptr)},
                           {"game_port", w.game.port}});
    });
    standin::route(s, "POST", "/_world/advance", [&w](const standin::Seen&) {
        advance(w);
        return json_reply(json::object());
    });
    standin::route(s, "POST", "/_world/end", [&w](const standin::Seen&) {
        end_match(w);
        return json_reply(json::object());
    });
    standin::route(s, "POST", "/_world/sign-in", [&w](const standin::Seen&) {
        let_sign_in(w);
        return json_reply(json::object());
    });
    standin::route(s, "POST", "/_world/update", [&w](const standin::Seen&) {
        let_update(w);
        return json_reply(json::object());
    });
    standin::route(s, "POST", "/_world/tell", [&w](const standin::Seen& q) {
        // Answers 409 when tell_game reports that there is no game to tell.
        return tell_game(w, q.body) ? json_reply(json::object()) : json_reply({{"error", "no game"}}, 409);
    });
}

}  // namespace

Time server_now() {
    // Server time is the local clock shifted by server_clock_ahead.
    return std::chrono::system_clock::now() + server_clock_ahead;
}

// Formats UTC time with milliseconds. For example, 1500 ms after the epoch gives seconds 1 and the
// suffix ".500", so "1970-01-01T00:00:01.500Z".
std::string iso(Time t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    ::gmtime_r(&secs, &tm);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
    return buf;
}

standin::Reply json_reply(const json& body, int status) {
    return {status, {{"Content-Type", "application/json"}}, body.dump()};
}

// Teardown order matters. stopping is set under the lock, and held update downloads are woken so
// they return 503. The ticker, which polls stopping, is joined. The relays are cleared and the
// server is destroyed before the game server and chat, so no handler can reach state that is
// already gone.
World::~World() {
    {
        std::lock_guard l(m);
        stopping = true;
    }
    update_wait.notify_all();
    if (ticker.joinable()) ticker.join();
    apart.clear();
    server.reset();  // no handler runs after this
    stop_game_server(*this);
    chat.reset();
}

std::shared_ptr<World> start(const Options& options) {
    auto w = std::make_shared<World>();
    w->options = options;
    // Every world starts with this fixed player profile.
    w->player = {{"name", "Steve"},   {"uuid", "8667ba71b85a4004af54457a9734eed7"},
                 {"rank", "Gold II"}, {"points", 1234},
                 {"optOut", false},   {"rankedUnlocked", true},
                 {"wins", 12},        {"losses", 9}};
    if (!options.ca_file.empty()) standin::write_ca(options.ca_file);
    std::filesystem::create_directories(options.scratch);
    w->server = standin::start({.port = options.port, .keep_alive_s = options.keep_alive_s});
    if (options.hosts_apart)
        for (int n = 2; n <= 9; ++n) {
            const auto address = "127.0.0." + std::to_string(n);
            const int port = standin::port(*w->server);
            w->apart[address] = standin::start_relay(
                {.listen_host = address, .listen_port = port, .target_port = port});
        }
    w->files = std::make_unique<standin::GameFiles>(standin::origin(*w->server), options.scratch);
    add_game(*w->files);
    // launcherSha256 is published only when the options supply one.
    if (!options.launcher_sha256.is_null()) w->files->info["launcherSha256"] = options.launcher_sha256;
    start_game_server(*w);
    if (!options.chat_dir.empty()) {
        w->chat = std::make_unique<standin::DiscordIpc>(options.chat_dir);
        w->chat->start();
    }
    // Later routes win: the catch-all of the game files first.
    standin::route_game_files(*w->server, *w->files);
    route_sign_in(*w);
    route_site(*w);
    route_updates(*w);
    route_control(*w);
    // The ticker keeps a raw pointer rather than a shared_ptr, so it does not keep the World
    // alive. The destructor joins it before the World is freed.
    World* raw = w.get();
    w->ticker = std::thread([raw] {
        while (!raw->stopping) {
            // The background tick runs with false about every 100 ms, while advance triggers a
            // tick with true on demand.
            site_tick(*raw, false);
            std::this_thread::sleep_for(100ms);
        }
    });
    return w;
}

void advance(World& w) {
    site_tick(w, true);
}

void let_sign_in(World& w) {
    std::lock_guard l(w.m);
    // Each call permits one more sign-in, so calls add up rather than acting as an on switch.
    ++w.sign_ins_let;
}

void let_update(World& w) {
    {
        std::lock_guard l(w.m);
        w.update_let = true;
    }
    // The notify happens after the lock is released, so woken download handlers can take it at
    // once.
    w.update_wait.notify_all();
}

std::string game_token(const World& w) {
    std::lock_guard l(w.m);
    return w.game_token;
}

std::string origin(const World& w) {
    return standin::origin(*w.server);
}
int game_port(const World& w) {
    return w.game.port;
}
std::string host_origin(const World& w, int n) {
    return "https://127.0.0." + std::to_string(n) + ":" + std::to_string(standin::port(*w.server));
}

json log(const World& w) {
    json out = {{"requests", json::array()}, {"game_server", json::array()}, {"chat", json::array()}};
    // Requests to the control routes under "/_world/" are left out, so polling the log does not
    // fill it.
    for (auto& q : standin::log(*w.server))
        if (!q.path.starts_with("/_world/")) out["requests"].push_back(seen_json(q));
    {
        std::lock_guard l(w.m);
        // Game server events and the match are copied under the world lock because other threads
        // write them.
        for (auto& e : w.events) out["game_server"].push_back({{"path", e["path"]}, {"body", e["body"]}});
        out["match"] = w.match;
    }
    // For each relay address, records what standin::accepted reports for that relay.
    for (auto& [address, relay] : w.apart) out["connections"][address] = standin::accepted(*relay);
    if (w.chat)
        for (auto& f : w.chat->frames())
            out["chat"].push_back({{"connection", f.connection}, {"op", f.op}, {"body", f.body}});
    return out;
}

}  // namespace world
