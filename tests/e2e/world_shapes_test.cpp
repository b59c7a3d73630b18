// The world's project site answers in the shapes of tests/fixtures/site/shapes.json, the same
// description the page's stand-in is held to: every route, through a whole match cycle, a
// lobby that starts with a bot, spectating and the refusals.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include <httplib.h>

#include "standin/standin.hpp"
#include "standin/world/world.hpp"
#include "support/site_shapes.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const std::string fixtures = KAM_SITE_FIXTURES;

struct Reply {
    int status = 0;
    json body;
};

struct WorldSite : ::testing::Test {
    fs::path scratch;
    std::shared_ptr<world::World> w;
    std::unique_ptr<httplib::Client> client;
    std::string token;
    json shapes = site_shapes::fixture(fixtures, "shapes.json");
    std::set<std::string> checked;

    virtual void adjust(world::Options&) {}

    void SetUp() override {
        scratch = support::make_temp_dir("kam-world-shapes");
        // Published launcher digests too, so that the version document has every member.
        world::Options o{.port = 0,
                         .scratch = scratch / "world",
                         .hold = true,
                         .launcher_sha256 = {{"0.1.27", {{"linux-x86_64-appimage", std::string(64, 'a')}}}}};
        adjust(o);
        w = world::start(o);
        client = std::make_unique<httplib::Client>(world::origin(*w));
        client->set_ca_cert_path(standin::test_ca().cert_file);
        client->enable_server_certificate_verification(true);
    }
    void TearDown() override {
        client.reset();
        w.reset();
        fs::remove_all(scratch);
    }

    Reply call(const std::string& method, const std::string& path, const json& body = nullptr) {
        httplib::Headers headers;
        if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
        const std::string text = body.is_null() ? "" : body.dump();
        httplib::Result r = method == "GET"      ? client->Get(path, headers)
                            : method == "DELETE" ? client->Delete(path, headers)
                                                 : client->Post(path, headers, text, "application/json");
        if (!r) {
            ADD_FAILURE() << method << " " << path << ": " << httplib::to_string(r.error());
            return {};
        }
        return {r->status, r->body.empty() ? json(nullptr) : json::parse(r->body, nullptr, false)};
    }
    json fits(const std::string& key, const std::string& what, const Reply& r) {
        EXPECT_TRUE(shapes["replies"].contains(key)) << key;
        auto faults = site_shapes::misfits(r.body, shapes["replies"][key], shapes["types"]);
        EXPECT_EQ(faults, std::vector<std::string>{}) << what << " as " << key << ":\n" << r.body.dump(2);
        checked.insert(key);
        return r.body;
    }
    // A 2xx reply in the shape of `key`.
    json check(const std::string& key, const std::string& method, const std::string& path, const json& body = nullptr) {
        auto r = call(method, path, body);
        EXPECT_TRUE(r.status >= 200 && r.status < 300)
            << method << " " << path << ": " << r.status << " " << r.body.dump();
        return fits(key, method + " " + path, r);
    }
    // A refusal, its body in the shape the page reads the error text from.
    json refused(const std::string& method, const std::string& path, const json& body = nullptr) {
        auto r = call(method, path, body);
        EXPECT_GE(r.status, 400) << method << " " << path << ": " << r.body.dump();
        return fits("refused", method + " " + path, r);
    }
    json me() { return check("GET /api/launcher/me", "GET", "/api/launcher/me"); }
    void act(const std::string& method, const std::string& path, const json& body = nullptr) {
        auto r = call(method, path, body);
        EXPECT_TRUE(r.status >= 200 && r.status < 300)
            << method << " " << path << ": " << r.status << " " << r.body.dump();
    }
    void control(const std::string& path) { ASSERT_EQ(call("POST", path).status, 200) << path; }
    // The back end's sign-in at the site; the player's uuid.
    std::string sign_in() {
        auto challenge = check("POST /api/p2p/challenge", "POST", "/api/p2p/challenge");
        auto login = check("POST /api/launcher/login", "POST", "/api/launcher/login",
                           {{"name", "Steve"}, {"serverId", challenge.value("serverId", "")}});
        token = login.value("token", "");
        EXPECT_FALSE(token.empty()) << login;
        return login["player"].value("uuid", "");
    }
};

TEST_F(WorldSite, EveryRouteAnswersInItsShape) {
    // Refused before the sign-in.
    refused("GET", "/api/launcher/me");

    const auto uuid = sign_in();
    ASSERT_FALSE(token.empty());

    check("GET /api/launcher/version", "GET", "/api/launcher/version");
    EXPECT_EQ(check("GET /api/launcher/stats", "GET", "/api/launcher/stats"),
              site_shapes::fixture(fixtures, "stats.json"));
    EXPECT_EQ(check("GET /api/launcher/queues", "GET", "/api/launcher/queues"),
              site_shapes::fixture(fixtures, "queues.json"));
    for (const char* path : {"/api/launcher/regions", "/api/launcher/maps", "/api/launcher/news", "/api/launcher/live",
                             "/api/launcher/leaderboard?limit=100", "/api/launcher/lobbies", "/api/p2p/list"})
        check(std::string("GET ") + path, "GET", path);
    check("GET /api/launcher/profile/{uuid}", "GET", "/api/launcher/profile/" + uuid);
    check("GET /api/p2p/{code}", "GET", "/api/p2p/HX7K2M9Q");
    // The page reads this very text as "no such game".
    EXPECT_EQ(refused("GET", "/api/p2p/QWERTY12"), json({{"error", "not_found"}}));

    // The match cycle, each step's status.
    EXPECT_EQ(me()["status"], json::object());
    act("POST", "/api/launcher/queue", {{"queue", "ranked_1v1"}, {"region", "eu"}});
    EXPECT_TRUE(me()["status"].contains("queue"));
    refused("POST", "/api/launcher/queue", {{"queue", "ranked_1v1"}});
    control("/_world/advance");
    const auto offer = me()["status"]["offer"];
    ASSERT_TRUE(offer.is_object());
    const auto id = offer["id"].get<std::string>();
    act("POST", "/api/launcher/offer/" + id + "/accept");
    act("POST", "/api/launcher/offer/" + id + "/vote", {{"map", "mirewood"}});
    act("POST", "/api/launcher/offer/" + id + "/vote", {{"fog", true}});
    EXPECT_EQ(me()["status"]["offer"]["myVote"], json({{"map", "mirewood"}, {"fog", true}}));
    control("/_world/advance");
    EXPECT_FALSE(me()["status"]["match"].contains("host"));
    control("/_world/advance");
    EXPECT_TRUE(me()["status"]["match"].contains("host"));
    control("/_world/end");
    EXPECT_TRUE(me()["status"].contains("lastResult"));
    EXPECT_EQ(check("GET /api/launcher/profile/{uuid}", "GET", "/api/launcher/profile/" + uuid)["history"].size(), 2u);

    // Watching a live match.
    act("POST", "/api/launcher/live/live-1/watch");
    EXPECT_EQ(me()["status"]["match"]["role"], "spectator");
    act("POST", "/api/launcher/match/live-1/leave");

    // A lobby of the player's own that starts with a guest and bots.
    check("POST /api/launcher/lobbies", "POST", "/api/launcher/lobbies", {{"region", "eu"}});
    const std::string own = "/api/launcher/lobbies/lobby-own";
    check("POST /api/launcher/lobbies/{id}/{action}", "POST", own + "/settings",
          {{"mode", "2v2"}, {"map", "frostfall"}});
    ASSERT_TRUE(world::lobby_guest(*w));
    check("POST /api/launcher/lobbies/{id}/{action}", "POST", own + "/ready", {{"ready", true}});
    EXPECT_TRUE(check("POST /api/launcher/lobbies/{id}/{action}", "POST", own + "/start").contains("startAt"));
    check("GET /api/launcher/lobbies/{id}", "GET", own);
    EXPECT_EQ(me()["status"]["lobby"], json({{"id", "lobby-own"}}));
    check("POST /api/launcher/lobbies/{id}/{action}", "POST", own + "/cancel");
    check("POST /api/launcher/lobbies/{id}/{action}", "POST", own + "/start");
    control("/_world/advance");
    auto players = me()["status"]["match"]["players"];
    EXPECT_TRUE(std::ranges::any_of(players, [](const json& p) { return p.value("isBot", false); })) << players;
    control("/_world/end");
    me();

    // Someone else's lobby: joined by its code, where only the host may change things.
    check("POST /api/launcher/lobbies/join", "POST", "/api/launcher/lobbies/join", {{"code", "ALEX42"}});
    refused("POST", "/api/launcher/lobbies/lobby-alex/settings", {{"map", "mirewood"}});
    act("POST", "/api/launcher/lobbies/lobby-alex/leave");
    refused("POST", "/api/launcher/lobbies/join", {{"code", "NOSUCH"}});

    std::vector<std::string> unchecked;
    for (auto& [key, _] : shapes["replies"].items())
        if (!checked.contains(key)) unchecked.push_back(key);
    EXPECT_EQ(unchecked, std::vector<std::string>{}) << "routes of the description this walk never called";
}

// The benchmark's world: the status right after ACCEPT has the match with its host, in its
// shape, and it runs until the world ends it.
struct AcceptStartsMatch : WorldSite {
    void adjust(world::Options& o) override { o.accept_starts_match = true; }
};

TEST_F(AcceptStartsMatch, TheNextStatusHasTheMatchWithItsHost) {
    sign_in();
    ASSERT_FALSE(token.empty());
    act("POST", "/api/launcher/queue", {{"queue", "unranked_2v2"}, {"region", "eu"}});
    control("/_world/advance");
    const auto id = me()["status"]["offer"].value("id", "");
    ASSERT_FALSE(id.empty());
    act("POST", "/api/launcher/offer/" + id + "/accept");
    auto status = me()["status"];
    EXPECT_FALSE(status.contains("offer")) << status;
    const auto match = status.value("match", json::object());
    EXPECT_EQ(match.value("host", ""), "127.0.0.1") << status;
    EXPECT_EQ(match.value("port", 0), world::game_port(*w)) << status;
    // A later accept of the same offer is refused: it is gone.
    refused("POST", "/api/launcher/offer/" + id + "/accept");
    control("/_world/end");
    status = me()["status"];
    EXPECT_FALSE(status.contains("match")) << status;
    EXPECT_TRUE(status.contains("lastResult")) << status;
}

// The same cases the page's copy of the check runs, so the two read the notation alike.
TEST(SiteShapeCheck, ReadsTheNotationAsThePageTestDoes) {
    const auto cases = site_shapes::fixture(fixtures, "shape-cases.json");
    for (auto& c : cases["cases"])
        EXPECT_EQ(site_shapes::misfits(c["value"], c["shape"], cases["types"]).empty(), c["fits"].get<bool>())
            << c["what"].get<std::string>();
}

}  // namespace
