#pragma once
// The world's parts and their shared state (one mutex, `m`, guards everything below it).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "standin/discord_ipc.hpp"
#include "standin/game_files.hpp"
#include "standin/relay.hpp"
#include "standin/standin.hpp"
#include "standin/world/world.hpp"

namespace world {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using Time = std::chrono::system_clock::time_point;

// The match cycle of the one player, in order.
enum class Phase { idle, queued, offer, vote, match_no_host, match_host };

struct GameServer {
    int listen_fd = -1;
    int port = 0;
    int game_fd = -1;  // the connection of the game that joined, or -1
    std::thread acceptor;
    std::vector<std::thread> readers;
};

struct World {
    Options options;
    std::shared_ptr<standin::Server> server;
    std::map<std::string, std::shared_ptr<standin::Relay>> apart;  // by address, with `hosts_apart`
    std::unique_ptr<standin::GameFiles> files;
    std::unique_ptr<standin::DiscordIpc> chat;
    GameServer game;
    std::thread ticker;
    std::atomic<bool> stopping{false};

    mutable std::mutex m;
    std::vector<json> events;  // the game server's, in arrival order

    // Sign-in chain: what each service issued, so a later step can check it.
    std::set<std::string> codes, refresh_tokens, challenges;
    std::string game_token, site_token;
    int issued = 0;
    int sign_in_pages = 0, sign_ins_let = 0;  // authorize pages served; how many of them may go on
    bool update_let = false;                  // with `hold_update`: the package's download may go on
    std::condition_variable update_wait;      // woken by let_update and by the world stopping

    // The site's player and the match cycle.
    json player;
    Phase phase = Phase::idle;
    Clock::time_point due = Clock::time_point::max();  // when the next timed step runs
    std::string queue_id = "unranked_2v2", region = "eu";
    Time since{};
    int offers = 0, matches = 0;
    bool accepted = false;
    json my_vote = json::object();
    Time expires_at{}, vote_ends_at{};
    json match;  // the current match (without host and connection state)
    std::optional<json> last_result;
    std::optional<json> lobby;  // the lobby the player is in
    std::optional<Clock::time_point> lobby_start;
    bool spectating = false;
    bool connected = false;  // the game joined the game server and is still on it

    ~World();
};

// The server's clock runs ahead of this machine's, as a real one may.
constexpr auto server_clock_ahead = std::chrono::seconds(90);
Time server_now();
std::string iso(Time t);

void route_sign_in(World& w);
void route_site(World& w);
void route_updates(World& w);
void start_game_server(World& w);
void stop_game_server(World& w);
// Sends one line to the game that joined; false when none is connected. Call without `m`.
bool tell_game(World& w, const std::string& line);
// Runs the timed step of the match cycle when it is due (or at once with `force`).
void site_tick(World& w, bool force);
// The match ends now: its result appears and the game is told to disconnect.
void end_match(World& w);
void game_joined(World& w, bool joined);  // with `m` held

standin::Reply json_reply(const json& body, int status = 200);
std::map<std::string, std::string> form_fields(const std::string& body);

}  // namespace world
