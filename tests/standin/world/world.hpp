#pragma once
// The world: every outside service of the program on one stand-in HTTPS origin, as the test
// variant expects them (Microsoft sign-in, Xbox, game services, session server, the project
// site with a scripted match cycle and lobbies, manifest, assets, libraries, loader repository,
// Java runtime listing, launcher updates), plus a TCP game server for the stand-in game and
// the chat-service socket. Control and the request log live under "/_world/".
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace world {

struct Options {
    int port = 47443;
    std::string ca_file{};          // where the test CA's PEM is written
    std::filesystem::path scratch;  // a private folder for built files
    // Timed steps of the match cycle last this long; with `hold` they wait for
    // POST /_world/advance instead, so a test decides when each one happens.
    std::chrono::milliseconds step{3000};
    bool hold = false;
    // Accepting an offer starts its match at once with its host, without the vote and the
    // wait for a server: what a benchmark of the road from ACCEPT to the game needs.
    bool accept_starts_match = false;
    std::filesystem::path chat_dir{};  // non-empty: the chat-service socket lives here
    // Idle keep-alive connections close after this; the world as a program keeps them as a
    // site would, past the launcher's polls, while in a test a short one keeps stopping quick.
    int keep_alive_s = 1;
    // A launcher update: offered when `update_version` is set, signed with `update_key`.
    std::string update_version{};
    std::filesystem::path update_package{}, update_key{};
    // The package's download waits for `let_update`, so a test reads the page while the update
    // is under way, before the program can restart into the next version.
    bool hold_update = false;
    // Non-null: the version document's "launcherSha256", the published digests of launchers.
    nlohmann::json launcher_sha256;
    // Each service also on a loopback address of its own, the world's port on each, as the test
    // variant with split origins names them (host_origin), so that the log tells which hosts
    // were connected to.
    bool hosts_apart = false;
};

struct World;
// Throws std::runtime_error when a service cannot start.
std::shared_ptr<World> start(const Options& options);
std::string origin(const World& world);
int game_port(const World& world);
// With `hosts_apart`: the origin on the address 127.0.0.`n`, 2 the site, 3 the token endpoint,
// 4 user authentication, 5 XSTS, 6 the game services, 7 the session server, 8 the version
// manifest, 9 the files.
std::string host_origin(const World& world, int n);
// What POST /_world/advance and /_world/end do: the next timed step of the match cycle now;
// the match ends with its result and the game is told to disconnect.
void advance(World& world);
void end_match(World& world);
// Alex joins the player's own lobby as a ready guest (a lobby starts with two players at
// least); false when the player is in no lobby of their own.
bool lobby_guest(World& world);
// In a held world the sign-in page waits: this lets the next one go on, as a player pressing
// its button would (also POST /_world/sign-in).
void let_sign_in(World& world);
// With `hold_update`: the package's download goes on (also POST /_world/update).
void let_update(World& world);
// The game token the game services issued at the last sign-in ("" before one).
std::string game_token(const World& world);
// What reached the stand-ins, each list oldest first: {"requests": [{service, method, path,
// query, authorization, body, connection, at_us}], "game_server": [{path: join/left/tell, body}],
// "chat": [{connection, op, body}], "match": the match now running or null}; a request's
// "connection" is the client's port, one value per connection; "at_us" when it arrived, in µs of the
// steady clock, which every process on the machine shares. With `hosts_apart` also
// "connections": {address: TCP connections accepted there, whether or not they sent anything}.
// Also served as GET /_world/log.
nlohmann::json log(const World& world);

// What a whole sign-in asks of the world, in order, each once ("METHOD /path").
inline const std::vector<std::string>& sign_in_chain() {
    static const std::vector<std::string> chain = {"GET /oauth20_authorize.srf",
                                                   "POST /oauth20_token.srf",
                                                   "POST /user/authenticate",
                                                   "POST /xsts/authorize",
                                                   "POST /authentication/login_with_xbox",
                                                   "POST /api/p2p/challenge",
                                                   "GET /minecraft/profile",
                                                   "POST /session/minecraft/join",
                                                   "POST /api/launcher/login"};
    return chain;
}

}  // namespace world
