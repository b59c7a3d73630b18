// The project site's web API as one player sees it: status poll, lists, the match cycle
// (queue, offer with the server clock ahead, vote, match without host, host, connected, gone,
// result), lobbies, spectating, profile and ladder. Page routes need the bearer token that
// the site login issued; without it they answer 401.
#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <regex>
#include <stdexcept>

#include "standin/world/internal.hpp"

namespace world {
namespace {

using namespace std::chrono_literals;

// The first three maps are the vote candidates; the fourth has no image, for a page that must cope
// without one.
const json maps = json::array({
    {{"folder", "frostfall"}, {"name", "Frostfall"}, {"image", "/maps/frostfall.png"}, {"modes", {"1v1", "2v2"}}},
    {{"folder", "emberpass"},
     {"name", "Ember Pass"},
     {"image", "/maps/emberpass.png"},
     {"modes", {"1v1", "2v2", "ffa_4"}}},
    {{"folder", "mirewood"}, {"name", "Mirewood"}, {"image", "/maps/mirewood.png"}, {"modes", {"2v2"}}},
    {{"folder", "sunken_vale"}, {"name", "Sunken Vale"}, {"modes", {"1v1"}}},
});

// A 1x1 PNG: every map picture looks the same, which is all the page needs.
const unsigned char png[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                             0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
                             0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78,
                             0xda, 0x63, 0xb0, 0x8a, 0x72, 0x00, 0x00, 0x01, 0xa6, 0x00, 0xd5, 0xdd, 0x42, 0xe6,
                             0x28, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Alex's fixed id, shared by the lobbies, the ladder and the profile route so that they agree.
const char* alex_uuid = "2f1c3a4b5d6e4f708192a3b4c5d6e7f8";

// Only "ranked_1v1" is ranked, as 1v1 with two seats; every other queue id is played as unranked
// 2v2 with four.
bool ranked(const World& w) {
    return w.queue_id == "ranked_1v1";
}
std::string mode_of(const World& w) {
    return ranked(w) ? "1v1" : "2v2";
}
int seats(const World& w) {
    return ranked(w) ? 2 : 4;
}

// The vote candidates: the first three maps, in order.
json candidates() {
    return json::array({maps[0], maps[1], maps[2]});
}

// Builds the offer as the page sees it: one other player has always voted for maps[1] and fog off,
// and the player's own vote adds one, e.g. a vote for emberpass with fog on gives emberpass 2, fog
// on 1 and fog off 1. Before accepting, the player is the one missing count, so acceptedCount is n
// - 1.
json offer(const World& w) {
    const int n = seats(w);
    json votes = json::object(), fog = {{"on", 0}, {"off", 1}};
    votes[maps[1]["folder"].get<std::string>()] = 1;  // another player's vote
    if (w.my_vote.contains("map"))
        votes[w.my_vote["map"].get<std::string>()] = votes.value(w.my_vote["map"].get<std::string>(), 0) + 1;
    if (w.my_vote.contains("fog"))
        fog[w.my_vote["fog"].get<bool>() ? "on" : "off"] = fog[w.my_vote["fog"].get<bool>() ? "on" : "off"].get<int>() +
                                                           1;
    json o = {{"id", "offer-" + std::to_string(w.offers)},
              {"now", iso(server_now())},
              {"phase", w.phase == Phase::vote ? "vote" : "accept"},
              {"expiresAt", iso(w.expires_at)},
              {"queue", w.queue_id},
              {"mode", mode_of(w)},
              {"region", w.region},
              {"players", n},
              {"acceptedCount", w.accepted ? n : n - 1},
              {"accepted", w.accepted},
              {"myVote", w.my_vote},
              {"candidates", candidates()},
              {"mapVotes", votes},
              {"fogVotes", fog},
              {"voted", 1 + (w.my_vote.empty() ? 0 : 1)},
              {"total", n}};
    // voteEndsAt is present only in the vote phase.
    if (w.phase == Phase::vote) o["voteEndsAt"] = iso(w.vote_ends_at);
    return o;
}

// Adds the live state to the stored match: STARTING before there is a host, then READY until the
// game joins the game server and RUNNING while it stays on; host and port appear only once there
// is a host.
json match(const World& w) {
    json m = w.match;
    m["state"] = w.phase == Phase::match_no_host ? "STARTING" : w.connected ? "RUNNING" : "READY";
    m["connected"] = w.connected;
    if (w.phase == Phase::match_host) {
        m["host"] = "127.0.0.1";
        m["port"] = w.game.port;
    }
    return m;
}

// Each key is present only in its own phase, so an idle player gets an empty object apart from a
// lobby or the last result, which stays until the next match ends.
json status(const World& w) {
    json st = json::object();
    if (w.phase == Phase::queued)
        st["queue"] = {{"queue", w.queue_id}, {"region", w.region}, {"since", iso(w.since)}, {"waiting", 3}};
    if (w.phase == Phase::offer || w.phase == Phase::vote) st["offer"] = offer(w);
    if (w.phase == Phase::match_no_host || w.phase == Phase::match_host) st["match"] = match(w);
    if (w.lobby) st["lobby"] = {{"id", (*w.lobby)["id"]}};
    if (w.last_result) st["lastResult"] = *w.last_result;
    return st;
}

// Start times are given on the server's clock, ahead of this machine's. A held start (max) always
// shows five seconds away and an unscheduled one has no startAt; e.g. 3 s left on the steady clock
// shows server_now() plus 3 s.
json lobby_now(const World& w) {
    json l = *w.lobby;
    l["now"] = iso(server_now());
    if (w.lobby_start == Clock::time_point::max()) {
        l["startAt"] = iso(server_now() + 5s);  // held: starts when the test says
    } else if (w.lobby_start) {
        auto left = *w.lobby_start - Clock::now();
        l["startAt"] = iso(server_now() + std::chrono::duration_cast<std::chrono::system_clock::duration>(left));
    }
    return l;
}

// own: the player's new lobby, with the player alone and host; otherwise Alex's lobby, with Alex
// as host and the player on team 1.
json new_lobby(const World& w, bool own) {
    json me = {{"uuid", w.player["uuid"]}, {"name", w.player["name"]}, {"team", own ? 0 : 1}, {"ready", false}};
    json alex = {{"uuid", alex_uuid}, {"name", "Alex"}, {"team", 0}, {"ready", true}};
    return {{"id", own ? "lobby-own" : "lobby-alex"},
            {"code", own ? "K7Q2ZP" : "ALEX42"},
            {"hostUuid", own ? w.player["uuid"] : json(alex_uuid)},
            {"members", own ? json::array({me}) : json::array({alex, me})},
            {"size", own ? 2 : 4},
            {"capacity", own ? 4 : 6},
            {"map", own ? json(nullptr) : json("frostfall")},
            {"mode", own ? "1v1" : "2v2"},
            {"region", w.region},
            {"public", true},
            {"fogOfWar", false},
            {"lockAlliances", false},
            {"coCommanders", false},
            {"soldiersPerTeam", 0}};
}

// A timed step: due after `d`, or held for /_world/advance.
Clock::time_point later(const World& w, std::chrono::milliseconds d) {
    return w.options.hold ? Clock::time_point::max() : Clock::now() + d;
}

// Called with `m` held; the match waits without a host for one step before site_tick gives it one.
void start_match(World& w, json players, std::string map, bool is_ranked, std::string mode) {
    ++w.matches;
    w.phase = Phase::match_no_host;
    w.connected = false;
    w.match = {{"matchId", "match-" + std::to_string(w.matches)},
               {"role", "player"},
               {"ranked", is_ranked},
               {"map", std::move(map)},
               {"mode", std::move(mode)},
               {"region", w.region},
               {"instance", w.region + "-1"},
               {"startedAt", iso(server_now())},
               {"players", std::move(players)}};
    w.due = later(w, w.options.step);
}

// Team by seat: with two seats the opponent is team 1, otherwise the seats alternate, e.g. four
// seats give the player 0, Alex 1, Noor 0 and Kai 1.
json opponents(const World& w, int n) {
    json p = json::array({{{"name", w.player["name"]}, {"team", 0}}});
    const char* names[] = {"Alex", "Noor", "Kai"};
    for (int i = 1; i < n; ++i) p.push_back({{"name", names[i - 1]}, {"team", n == 2 ? 1 : i % 2}});
    return p;
}

// The seats of a mode: "ffa_N" has N, "NvN" (any number of sides) N a side; 0 when unknown.
int mode_seats(const json& mode) {
    // Only single-digit counts match. For "2v2" the size 3 gives 3/2+1 = 2 sides and 2*2 = 4
    // seats; "1v1v1" gives 5/2+1 = 3 sides of one, so 3 seats; "ffa_4" gives 4; anything else
    // gives 0.
    const std::string m = mode.is_string() ? mode.get<std::string>() : "";
    std::smatch got;
    if (std::regex_match(m, got, std::regex(R"(ffa_(\d))"))) return std::stoi(got[1]);
    if (std::regex_match(m, got, std::regex(R"((\d)(v\1)+)"))) return std::stoi(got[1]) * int(m.size() / 2 + 1);
    return 0;
}

standin::Reply not_found() {
    return json_reply({{"error", "Not found."}}, 404);
}

// A reply both stand-ins of the site serve as it is, from tests/fixtures/site.
json fixture(const std::string& name) {
    const std::string path = std::string(KAM_SITE_FIXTURES) + "/" + name;
    std::ifstream in(path);
    auto value = json::parse(in, nullptr, false);
    // A file that is missing or not JSON throws; route_site reads its fixtures while it registers
    // routes, so this happens at start and not on a request.
    if (value.is_discarded()) throw std::runtime_error("world: cannot read " + path);
    return value;
}

using PageHandler =
    std::function<standin::Reply(World&, const standin::Seen&, const json& body, std::string_view rest)>;

// A page route: the bearer token is checked and the handler runs with the world locked.
void page(World& w, const char* method, std::string path, PageHandler h) {
    const bool prefix = path.ends_with('*');
    const std::size_t cut = prefix ? path.size() - 1 : path.size();
    standin::route(*w.server, method, path, [&w, h, prefix, cut](const standin::Seen& q) {
        // An empty body counts as {}; unparseable JSON is answered 400 before the token is
        // checked.
        auto body = q.body.empty() ? json::object() : json::parse(q.body, nullptr, false);
        if (body.is_discarded()) return json_reply({{"error", "Bad JSON."}}, 400);
        std::string_view rest = prefix ? std::string_view(q.path).substr(cut) : std::string_view();
        // The handler runs under `m`, so it must not call tell_game or end_match, which lock it
        // themselves.
        std::lock_guard l(w.m);
        auto it = q.headers.find("authorization");
        if (w.site_token.empty() || it == q.headers.end() || it->second != "Bearer " + w.site_token)
            return json_reply({{"error", "Not signed in."}}, 401);
        return h(w, q, body, rest);
    });
}

}  // namespace

// Called with `m` held, from the game server. Connected counts only while the match has a host; a
// player's join (not a spectator's) schedules the match's end 8 steps later.
void game_joined(World& w, bool joined) {
    w.connected = joined && w.phase == Phase::match_host;
    if (w.connected && !w.spectating) w.due = later(w, 8 * w.options.step);
}

// Locks `m` itself; end_match runs after the lock is released because it takes `m` and tells the
// game.
void site_tick(World& w, bool force) {
    bool end = false;
    {
        std::lock_guard l(w.m);
        const auto now = Clock::now();
        // A due lobby start takes the whole tick: the phase step waits for the next call.
        if (w.lobby_start && (*w.lobby_start <= now || force)) {
            w.lobby_start.reset();
            json players = json::array();
            for (auto& m : (*w.lobby)["members"]) players.push_back({{"name", m["name"]}, {"team", m["team"]}});
            const int size = (*w.lobby)["size"].get<int>();
            // Empty seats up to the lobby's size are filled with bots whose team alternates by
            // seat, e.g. Alex's lobby of size 4 with two members adds Bot 1 on team 0 and Bot 2 on
            // team 1.
            for (int i = static_cast<int>(players.size()), bot = 1; i < size; ++i, ++bot)
                players.push_back({{"name", "Bot " + std::to_string(bot)}, {"team", i % 2}, {"isBot", true}});
            // A lobby without a chosen map plays frostfall.
            auto map = (*w.lobby)["map"].is_string() ? (*w.lobby)["map"].get<std::string>() : "frostfall";
            auto mode = (*w.lobby)["mode"].get<std::string>();
            w.lobby.reset();
            start_match(w, players, map, false, mode);
            return;
        }
        if (!force && now < w.due) return;
        // Reset before the switch, so only a step that schedules a new one leaves a due time set.
        w.due = Clock::time_point::max();
        switch (w.phase) {
        case Phase::idle:
            return;
        // From queued to offer: a fresh offer with nobody accepted and no vote, expiring 15 s
        // later on the server clock.
        case Phase::queued:
            ++w.offers;
            w.phase = Phase::offer;
            w.accepted = false;
            w.my_vote = json::object();
            w.expires_at = server_now() + 15s;
            w.due = later(w, 15s);
            return;
        case Phase::offer:
            // An offer still unanswered when it falls due sends the player back to idle without a
            // match.
            w.phase = Phase::idle;
            return;  // nobody accepted in time
        case Phase::vote: {
            // The player's map vote, else the first candidate.
            auto map = w.my_vote.value("map", candidates()[0]["folder"].get<std::string>());
            start_match(w, opponents(w, seats(w)), map, ranked(w), mode_of(w));
            return;
        }
        case Phase::match_no_host:
            w.phase = Phase::match_host;
            return;
        // Reached only when its due time passes (8 steps after a join) or with force; the end runs
        // after the lock is let go.
        case Phase::match_host:
            end = true;
            break;
        }
    }
    if (end) end_match(w);
}

// Adds Alex to the player's own lobby once; false when the player is in no lobby or in Alex's.
bool lobby_guest(World& w) {
    std::lock_guard l(w.m);
    if (!w.lobby || (*w.lobby)["id"] != "lobby-own") return false;
    auto& members = (*w.lobby)["members"];
    for (auto& m : members)
        if (m["uuid"] == alex_uuid) return true;
    members.push_back({{"uuid", alex_uuid}, {"name", "Alex"}, {"team", 1}, {"ready", true}});
    return true;
}

void end_match(World& w) {
    {
        std::lock_guard l(w.m);
        // Outside a match this does nothing, not even a disconnect. A spectator gets no result; a
        // player wins 14 points in a ranked match and 0 otherwise, and one more win in either
        // case.
        if (w.phase != Phase::match_no_host && w.phase != Phase::match_host) return;
        if (!w.spectating) {
            const bool is_ranked = w.match["ranked"].get<bool>();
            const int delta = is_ranked ? 14 : 0;
            w.player["points"] = w.player["points"].get<int>() + delta;
            w.player["wins"] = w.player["wins"].get<int>() + 1;
            json players = json::array();
            // Team 0 is the player's side: it gains the delta and the other side loses it, e.g. a
            // ranked match gives +14 and -14.
            for (auto& p : w.match["players"])
                players.push_back({{"name", p["name"]},
                                   {"isBot", p.value("isBot", false)},
                                   {"team", p["team"]},
                                   {"faction", p["team"] == 0 ? "villagers" : "piglins"},
                                   {"delta", p["team"] == 0 ? delta : -delta}});
            w.last_result = json{{"matchId", w.match["matchId"]}, {"winner", true},        {"ranked", is_ranked},
                                 {"mode", w.match["mode"]},       {"map", w.match["map"]}, {"durationSeconds", 754},
                                 {"points", w.player["points"]},  {"delta", delta},        {"players", players}};
        }
        w.phase = Phase::idle;
        w.match = nullptr;
        w.spectating = false;
        w.due = Clock::time_point::max();
    }
    // Sent after the lock is released, as tell_game needs; its false result, when no game is on
    // the game server, is ignored.
    tell_game(w, "disconnect");
}

void route_site(World& w) {
    auto& s = *w.server;
    auto* png_bytes = reinterpret_cast<const char*>(png);
    // Any path under /maps/ gets the same picture, with no token needed.
    standin::route(s, "GET", "/maps/*", [png_bytes](const standin::Seen&) {
        return standin::Reply{200, {{"Content-Type", "image/png"}}, std::string(png_bytes, sizeof png)};
    });

    page(w, "GET", "/api/launcher/me", [](World& w, auto&, auto&, auto) {
        return json_reply({{"player", w.player}, {"status", status(w)}});
    });
    page(w, "GET", "/api/launcher/stats",
         [stats = fixture("stats.json")](World&, auto&, auto&, auto) { return json_reply(stats); });
    page(w, "GET", "/api/launcher/queues",
         [queues = fixture("queues.json")](World&, auto&, auto&, auto) { return json_reply(queues); });
    page(w, "GET", "/api/launcher/regions", [](World& w, auto&, auto&, auto) {
        // Europe and North America point their ping at the game server, where a connection that
        // never joins counts as a latency probe.
        const auto host = "127.0.0.1:" + std::to_string(w.game.port);
        return json_reply(
            json::array({{{"code", "eu"}, {"name", "Europe"}, {"pingHost", host}, {"players", 42}},
                         {{"code", "na"}, {"name", "North America"}, {"pingHost", host}, {"players", 17}},
                         {{"code", "oce"}, {"name", "Oceania"}, {"pingHost", "127.0.0.1:1"}, {"players", nullptr}}}));
    });
    page(w, "GET", "/api/launcher/maps", [](World&, auto&, auto&, auto) { return json_reply(maps); });
    page(w, "GET", "/api/launcher/news", [](World& w, auto&, auto&, auto) {
        // The dates are set from the server clock, so they stay 30 hours and 9 days old whenever
        // the test runs.
        return json_reply(json::array({{{"version", "1.4.2"},
                                        {"date", iso(server_now() - std::chrono::hours(30))},
                                        {"changelog", "## Fixes\n- Faster map loading\n- **New map:** Mirewood"},
                                        {"url", standin::origin(*w.server) + "/news/1.4.2"}},
                                       {{"version", "1.4.1"},
                                        {"date", iso(server_now() - std::chrono::hours(24 * 9))},
                                        {"changelog", "- Fog of war votes\n- Spectator seats"},
                                        {"url", standin::origin(*w.server) + "/news/1.4.1"}}}));
    });
    page(w, "GET", "/api/launcher/live", [](World&, auto&, auto&, auto) {
        return json_reply(json::array({{{"matchId", "live-1"},
                                        {"map", "emberpass"},
                                        {"mode", "2v2"},
                                        {"ranked", false},
                                        {"region", "eu"},
                                        {"players",
                                         {{{"name", "Noor"}, {"team", 0}, {"points", 1502}},
                                          {{"name", "Kai"}, {"team", 0}, {"points", nullptr}},
                                          {{"name", "Mara"}, {"team", 1}, {"points", 1388}},
                                          {{"name", "Ilse"}, {"team", 1}, {"points", 1410}}}},
                                        {"spectators", 1},
                                        {"maxSpectators", 4},
                                        {"startedAt", iso(server_now() - 6min)}}}));
    });
    page(w, "GET", "/api/launcher/leaderboard", [](World& w, auto&, auto&, auto) {
        return json_reply(json::array({{{"position", 1},
                                        {"name", "Alex"},
                                        {"uuid", alex_uuid},
                                        {"mainFaction", "piglins"},
                                        {"points", 1811},
                                        {"wins", 40},
                                        {"losses", 11}},
                                       {{"position", 2},
                                        {"name", w.player["name"]},
                                        {"uuid", w.player["uuid"]},
                                        {"mainFaction", "villagers"},
                                        {"points", w.player["points"]},
                                        {"wins", w.player["wins"]},
                                        {"losses", w.player["losses"]}}}));
    });
    page(w, "GET", "/api/launcher/profile/*", [](World& w, auto&, auto&, std::string_view uuid) {
        // Only the player's and Alex's ids have a profile, and both get the same data: the last
        // result if there is one, then a fixed ranked loss.
        if (uuid != w.player["uuid"].get<std::string>() && uuid != alex_uuid) return not_found();
        json history = json::array();
        if (w.last_result)
            history.push_back({{"voided", false},
                               {"winner", true},
                               {"ranked", (*w.last_result)["ranked"]},
                               {"mode", (*w.last_result)["mode"]},
                               {"map", (*w.last_result)["map"]},
                               {"faction", "villagers"},
                               {"delta", (*w.last_result)["delta"]},
                               {"durationSeconds", 754},
                               {"finishedAt", iso(server_now() - 1min)}});
        history.push_back({{"voided", false},
                           {"winner", false},
                           {"ranked", true},
                           {"mode", "1v1"},
                           {"map", "frostfall"},
                           {"faction", "piglins"},
                           {"delta", -11},
                           {"durationSeconds", 1210},
                           {"finishedAt", iso(server_now() - std::chrono::hours(26))}});
        return json_reply({{"currentStreak", 2},
                           {"factions",
                            {{{"faction", "Villagers"}, {"games", 12}, {"wins", 8}},
                             {{"faction", "piglins"}, {"games", 9}, {"wins", 4}}}},
                           {"history", history}});
    });
    page(w, "POST", "/api/launcher/settings", [](World& w, auto&, const json& body, auto) {
        // Only a boolean optOut is stored; anything else is ignored and still answered with
        // success.
        if (body.contains("optOut") && body["optOut"].is_boolean()) w.player["optOut"] = body["optOut"];
        return json_reply(json::object());
    });

    // The match cycle.
    page(w, "POST", "/api/launcher/queue", [](World& w, auto&, const json& body, auto) {
        // 409 while queued, offered, voting, in a match or in a lobby. A missing queue or region
        // falls back to unranked_2v2 and eu.
        if (w.phase != Phase::idle || w.lobby) return json_reply({{"error", "You are busy."}}, 409);
        w.queue_id = body.value("queue", "unranked_2v2");
        w.region = body.value("region", "eu");
        w.phase = Phase::queued;
        w.since = server_now();
        w.due = later(w, w.options.step);
        return json_reply(json::object());
    });
    page(w, "DELETE", "/api/launcher/queue", [](World& w, auto&, auto&, auto) {
        // Only a queued player leaves; in any other phase the call still succeeds and changes
        // nothing.
        if (w.phase == Phase::queued) w.phase = Phase::idle;
        return json_reply(json::object());
    });
    page(w, "POST", "/api/launcher/offer/*", [](World& w, auto&, const json& body, std::string_view rest) {
        const auto id = "offer-" + std::to_string(w.offers);
        // rest must start with the current offer's id, e.g. "offer-3/accept" while offers is 3; an
        // older offer answers 404.
        if ((w.phase != Phase::offer && w.phase != Phase::vote) || !rest.starts_with(id + "/"))
            return json_reply({{"error", "This match offer is gone."}}, 404);
        const auto action = rest.substr(id.size() + 1);
        // With accept_starts_match the vote is skipped: the match has a host at once and no due
        // time, so its timed end waits for the game to join.
        if (action == "accept" && w.phase == Phase::offer && w.options.accept_starts_match) {
            w.accepted = true;
            start_match(w, opponents(w, seats(w)), candidates()[0]["folder"].get<std::string>(), ranked(w), mode_of(w));
            w.phase = Phase::match_host;
            w.due = Clock::time_point::max();  // until the game joins, or the end
        } else if (action == "accept" && w.phase == Phase::offer) {
            w.accepted = true;  // and so does everyone else
            w.phase = Phase::vote;
            // The vote lasts at least 6 s: a 1 s step gives 6 s and a 5 s step gives 10 s. In a
            // held world the page is shown 60 s while the step waits to be forced.
            const auto span = std::max<std::chrono::milliseconds>(2 * w.options.step, 6s);
            w.vote_ends_at = server_now() + (w.options.hold ? std::chrono::milliseconds(60s) : span);
            w.due = later(w, span);
        } else if (action == "decline") {
            w.phase = Phase::idle;
        } else if (action == "vote" && w.phase == Phase::vote) {
            // Only a string map and a boolean fog are taken; a later vote overwrites the earlier
            // fields.
            if (body.contains("map") && body["map"].is_string()) w.my_vote["map"] = body["map"];
            if (body.contains("fog") && body["fog"].is_boolean()) w.my_vote["fog"] = body["fog"];
        } else {
            return json_reply({{"error", "Not now."}}, 409);
        }
        return json_reply(json::object());
    });
    page(w, "POST", "/api/launcher/match/*", [](World& w, auto&, auto&, std::string_view rest) {
        // Only "<matchId>/leave" for the current match leaves it, and the game is not told to
        // disconnect; any other path succeeds with no change.
        if (w.match.is_object() && rest == w.match["matchId"].get<std::string>() + "/leave") {
            w.phase = Phase::idle;
            w.match = nullptr;
            w.spectating = false;
        }
        return json_reply(json::object());
    });
    page(w, "POST", "/api/launcher/live/*", [](World& w, auto&, auto&, std::string_view rest) {
        // Only the live match can be watched, and only from idle.
        if (rest != "live-1/watch") return not_found();
        if (w.phase != Phase::idle) return json_reply({{"error", "Finish your match first."}}, 409);
        w.spectating = true;
        // A spectator has a host at once and no due step; game_joined schedules no end for
        // spectators.
        w.phase = Phase::match_host;
        w.connected = false;
        w.match = {{"matchId", "live-1"},
                   {"role", "spectator"},
                   {"ranked", false},
                   {"map", "emberpass"},
                   {"mode", "2v2"},
                   {"region", "eu"},
                   {"instance", "eu-2"},
                   {"startedAt", iso(server_now() - 6min)},
                   {"players",
                    {{{"name", "Noor"}, {"team", 0}},
                     {{"name", "Kai"}, {"team", 0}},
                     {{"name", "Mara"}, {"team", 1}},
                     {{"name", "Ilse"}, {"team", 1}}}}};
        return json_reply(json::object());
    });

    // Lobbies.
    page(w, "GET", "/api/launcher/lobbies", [](World& w, auto&, auto&, auto) {
        json list = json::array();
        // Alex's lobby is listed unless the player is already in it.
        if (!w.lobby || (*w.lobby)["id"] != "lobby-alex")
            list.push_back({{"id", "lobby-alex"},
                            {"host", "Alex"},
                            {"map", "frostfall"},
                            {"mode", "2v2"},
                            {"fogOfWar", false},
                            {"players", 1},
                            {"size", 4},
                            {"capacity", 6},
                            {"region", "eu"},
                            {"public", true}});
        return json_reply(list);
    });
    page(w, "POST", "/api/launcher/lobbies", [](World& w, auto&, const json& body, auto) {
        // Creating a lobby replaces any lobby the player was in.
        if (w.phase != Phase::idle) return json_reply({{"error", "Leave the queue first."}}, 409);
        if (body.contains("region") && body["region"].is_string()) w.region = body["region"];
        w.lobby = new_lobby(w, true);
        return json_reply(lobby_now(w));
    });
    page(w, "GET", "/api/launcher/lobbies/*", [](World& w, auto&, auto&, std::string_view id) {
        if (!w.lobby || (*w.lobby)["id"] != id) return not_found();
        return json_reply(lobby_now(w));
    });
    page(w, "POST", "/api/launcher/lobbies/*", [](World& w, auto&, const json& body, std::string_view rest) {
        if (rest == "join") {
            // Joining works by Alex's lobby id or by its code, and it too replaces a current
            // lobby.
            if (body.value("id", "") != "lobby-alex" && body.value("code", "") != "ALEX42")
                return json_reply({{"error", "No lobby with that code."}}, 404);
            w.lobby = new_lobby(w, false);
            return json_reply(lobby_now(w));
        }
        if (!w.lobby) return not_found();
        const auto id = (*w.lobby)["id"].get<std::string>();
        // Every other action needs the current lobby's id first, e.g. "lobby-own/start".
        if (!rest.starts_with(id + "/")) return not_found();
        const auto action = rest.substr(id.size() + 1);
        auto& l = *w.lobby;
        const bool host = l["hostUuid"] == w.player["uuid"];
        if (action == "leave") {
            w.lobby.reset();
            w.lobby_start.reset();
            return json_reply(json::object());
        }
        // Ready is open to every member; every action after it is for the host only.
        if (action == "ready") {
            for (auto& m : l["members"])
                if (m["uuid"] == w.player["uuid"]) m["ready"] = body.value("ready", true);
        } else if (!host) {
            return json_reply({{"error", "Only the host can do that."}}, 403);
        } else if (action == "settings") {
            // Only these keys are copied, and their values are not checked.
            for (const char* k : {"map", "mode", "size", "public", "fogOfWar", "lockAlliances", "coCommanders",
                                  "soldiersPerTeam", "region"})
                if (body.contains(k)) l[k] = body[k];
            // The page changes the size by the mode: "2v2" seats four, "ffa_4" four.
            if (body.contains("mode") && !body.contains("size"))
                if (const int seats = mode_seats(l["mode"]); seats > 0) l["size"] = seats;
        } else if (action == "kick" || action == "host") {
            const auto uuid = body.value("uuid", "");
            // "host" hands the lobby to the given uuid, after which the player is no longer host;
            // "kick" removes the first member with that uuid.
            if (action == "host") l["hostUuid"] = uuid;
            else
                for (auto it = l["members"].begin(); it != l["members"].end(); ++it)
                    if ((*it)["uuid"] == uuid) {
                        l["members"].erase(it);
                        break;
                    }
        } else if (action == "start") {
            // The start runs in site_tick 5 s later, or only when forced in a held world; cancel
            // or leave drops it.
            w.lobby_start = later(w, 5s);
        } else if (action == "cancel") {
            w.lobby_start.reset();
        } else {
            return not_found();
        }
        return json_reply(lobby_now(w));
    });
    // /api/p2p/list is registered after this prefix route and so wins over it for that path; only
    // the one code here resolves, to Alex's lobby code, and others answer 404.
    page(w, "GET", "/api/p2p/*", [](World&, auto&, auto&, std::string_view code) {
        if (code != "HX7K2M9Q") return json_reply({{"error", "not_found"}}, 404);
        return json_reply({{"type", "network"}, {"code", "ALEX42"}});
    });
    page(w, "GET", "/api/p2p/list", [](World&, auto&, auto&, auto) {
        return json_reply({{"games", {{{"hostName", "Zoe"}, {"players", 2}}}}});
    });
}

}  // namespace world
