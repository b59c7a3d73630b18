// The first evening: first start to signed in, a ranked match from the queue to its result
// with the stand-in game joining the world's game server, then a restart that resumes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "e2e/road.hpp"
#include "standin/game_files.hpp"

namespace road {
namespace {

using namespace std::chrono_literals;

// The chat service's frames so far, as one text.
std::string chat_frames(Road& r) {
    return world_log(r)["chat"].dump();
}

// Processes whose working folder is the game folder: the game the program started.
std::vector<int> games_running() {
    std::vector<int> out;
    std::error_code ec;
    const auto game = fs::weakly_canonical(game_folder(), ec);
    for (auto& e : fs::directory_iterator("/proc", ec)) {
        const auto name = e.path().filename().string();
        if (name.empty() || !std::ranges::all_of(name, ::isdigit)) continue;
        std::error_code link_ec;
        if (fs::read_symlink(e.path() / "cwd", link_ec) == game) out.push_back(std::stoi(name));
    }
    return out;
}

void queue(Road& r) {
    ASSERT_TRUE(press(r, "[data-testid=mode-ranked]"));
    ASSERT_TRUE(press(r, "[data-testid=play]"));
    ASSERT_TRUE(wait_shown(r, "[data-testid=queuebox]"));
    EXPECT_TRUE(shows(r, "[data-testid=queuebox]", text_of("common.cancel")));
    const auto q = requests_to(r, "POST /api/launcher/queue");
    ASSERT_EQ(q.size(), 1u);
    auto body = json::parse(q[0]["body"].get<std::string>());
    EXPECT_EQ(body["queue"], "ranked_1v1");
    EXPECT_TRUE(body["region"].is_string()) << body;
    EXPECT_TRUE(webdriver::wait_until([&] {
        return chat_frames(r).find(text_of("presence.queue")) != std::string::npos;
    })) << "the chat service never heard of the queue: "
        << chat_frames(r);
    picture(r, "queued");
}

void offer(Road& r) {
    world::advance(*r.world);
    ASSERT_TRUE(wait_shown(r, "[data-overlay=found]", 15s));
    EXPECT_EQ(shown_text(r, "[data-overlay=found] h1"), text_of("found.title", {}, true));
    // The offer expires 15 s after the server's clock, which runs 90 s ahead of ours.
    const auto secs = std::stoi(shown_text(r, "[data-testid=found-seconds]"));
    EXPECT_GE(secs, 1);
    EXPECT_LE(secs, 15);
    picture(r, "match-found");
}

void accept(Road& r) {
    ASSERT_TRUE(press(r, "[data-overlay=found] .accept"));
    ASSERT_TRUE(wait_shown(r, "[data-overlay=vote]", 15s));
    EXPECT_EQ(requests_to(r, "POST /api/launcher/offer/offer-1/accept").size(), 1u);
    EXPECT_FALSE(shown(r, "[data-overlay=found]"));
    EXPECT_EQ(shown_text(r, "[data-overlay=vote] h1"), text_of("vote.title", {}, true));
}

void vote(Road& r) {
    ASSERT_TRUE(press(r, "[data-testid=vote-map]", 2));  // Mirewood
    EXPECT_TRUE(webdriver::wait_until([&] {
        auto cards = webdriver::find_all(r.driver, "[data-testid=vote-map]");
        return cards.size() == 3 &&
               webdriver::text(r.driver, cards[2]).find(text_of("vote.yours", {}, true)) != std::string::npos;
    })) << "the chosen map never showed as your vote";
    // The card shows the choice as it is pressed, before the vote has gone through the back end
    // to the world: on a crowded machine the world may not have it yet.
    std::vector<json> votes;
    EXPECT_TRUE(webdriver::wait_until([&] {
        votes = requests_to(r, "POST /api/launcher/offer/offer-1/vote");
        return !votes.empty();
    })) << "the vote never reached the world";
    ASSERT_EQ(votes.size(), 1u);
    EXPECT_EQ(json::parse(votes[0]["body"].get<std::string>())["map"], "mirewood");
    picture(r, "vote");
}

void starting(Road& r) {
    world::advance(*r.world);  // the match, still without its host
    ASSERT_TRUE(wait_shown(r, "[data-overlay=starting]", 15s));
    EXPECT_TRUE(shows(r, "[data-overlay=starting]", text_of("start.title")));
    EXPECT_TRUE(shows(r, "[data-overlay=starting]", "MIREWOOD"));
    EXPECT_FALSE(shown(r, "[data-overlay=vote]"));
    picture(r, "starting");
}

void play(Road& r) {
    world::advance(*r.world);  // the host arrives
    ASSERT_TRUE(game_joined(r));
    const auto cmdline = game_command_line();
    EXPECT_NE(cmdline.find("--quickPlayMultiplayer\n127.0.0.1:" + std::to_string(world::game_port(*r.world))),
              std::string::npos)
        << cmdline;
    EXPECT_NE(cmdline.find("--username\nSteve"), std::string::npos) << cmdline;
    EXPECT_NE(cmdline.find("--accessToken\n" + world::game_token(*r.world)), std::string::npos) << cmdline;
    EXPECT_EQ(games_running().size(), 1u);
}

void in_game(Road& r) {
    ASSERT_TRUE(wait_shown(r, "[data-view=ingame]"));
    EXPECT_EQ(shown_text(r, "[data-view=ingame] .status"), text_of("ingame.title", {}, true));
    EXPECT_TRUE(webdriver::wait_until([&] {
        return chat_frames(r).find(text_of("presence.match")) != std::string::npos;
    })) << chat_frames(r);
    // The window steps aside while the game runs (so no picture of it now).
    EXPECT_TRUE(webdriver::wait_until([&] {
        return webdriver::script(r.driver, "return document.visibilityState") == "hidden";
    })) << "the window stayed on screen";
}

// A minute with the window hidden for the game: the status poll keeps its 2000 ms period all
// the while (a hidden page's timers slowed to 3 s would give 20 polls). 30 polls fall in a
// minute, one more or less for where it starts; a loaded machine only delays a poll, it does not
// drop one, so a few fewer is already a slower period.
void hidden_minute(Road& r) {
    auto hidden = [&] { return webdriver::script(r.driver, "return document.visibilityState") == "hidden"; };
    ASSERT_TRUE(hidden());
    const auto from = requests_to(r, "GET /api/launcher/me").size();
    std::this_thread::sleep_for(60s);
    const auto polls = requests_to(r, "GET /api/launcher/me").size() - from;
    std::printf("status polls in the hidden minute: %zu\n", polls);
    EXPECT_TRUE(hidden()) << "the window came back during the game";
    EXPECT_GE(polls, 28u) << "status polls in a minute while hidden";
    EXPECT_LE(polls, 31u) << "status polls in a minute while hidden";
}

void disconnect_stop_exit(Road& r) {
    world::end_match(*r.world);
    // The game prints the voice-chat disconnect line; the program stops it on that line.
    EXPECT_TRUE(webdriver::wait_until([] { return games_running().empty(); })) << "the game was never stopped";
    const auto log = standin::read(game_folder() / "logs" / "launcher-game.log");
    EXPECT_NE(log.find("[voicechat] Disconnecting voicechat"), std::string::npos) << log;
    EXPECT_NE(log.find("Setting user: Steve"), std::string::npos) << log;
    EXPECT_TRUE(webdriver::wait_until([&] { return !shown(r, "[data-view=ingame]"); }));
    EXPECT_TRUE(webdriver::wait_until([&] {
        return webdriver::script(r.driver, "return document.visibilityState") == "visible";
    })) << "the window did not come back after the game";
}

void result(Road& r) {
    ASSERT_TRUE(wait_shown(r, "[data-view=result]"));
    EXPECT_TRUE(shows(r, "[data-view=result] h1", text_of("post.victory")));
    EXPECT_EQ(shown_text(r, "[data-testid=rating-value]"), text_of("common.rp", {{"n", "+14"}}, true));
    EXPECT_TRUE(shows(r, "[data-testid=rating-line]", "1,234 → 1,248"));
    picture(r, "result");
    ASSERT_TRUE(press(r, "[data-view=result] .btn-gold"));  // CONTINUE
    ASSERT_TRUE(wait_shown(r, "[data-view=play]"));
}

void restart_resumes(Road& r) {
    const auto before = requests(r).size();
    const auto refresh = saved_refresh_token();
    reopen(r);
    bool asked_again = false;
    ASSERT_TRUE(webdriver::wait_until(
        [&] {
            asked_again = asked_again || shown(r, "[data-screen=terms]") || shown(r, "[data-screen=login]");
            return shown(r, "[data-view=play]");
        },
        2min));
    EXPECT_FALSE(asked_again) << "the terms or the sign-in showed again";
    const auto tokens = requests_to(r, "POST /oauth20_token.srf", before);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_NE(tokens[0]["body"].get<std::string>().find("grant_type=refresh_token"), std::string::npos);
    EXPECT_TRUE(requests_to(r, "GET /oauth20_authorize.srf", before).empty()) << "no sign-in window";
    EXPECT_NE(saved_refresh_token(), refresh) << "the refresh token rotates";
    // The status still carries the last result; a seen one is not shown again.
    const auto polls = requests_to(r, "GET /api/launcher/me", before).size();
    ASSERT_TRUE(
        webdriver::wait_until([&] { return requests_to(r, "GET /api/launcher/me", before).size() >= polls + 2; }));
    EXPECT_FALSE(shown(r, "[data-view=result]"));
    picture(r, "resumed");
}

const std::vector<Step> evening = {
    {"queue", queue, "PLAY on ranked queues with region and queue; the queue box shows; the chat service hears it"},
    {"offer", offer, "after an advance the match-found overlay shows, its timer read by the server's clock"},
    {"accept", accept, "ACCEPT posts the accept; the vote replaces the offer"},
    {"vote", vote, "a map card posts the vote with its folder; the card shows as yours"},
    {"starting overlay", starting, "a match without host opens the starting overlay with its map"},
    {"play starts the stand-in game", play,
     "the host arrives; play starts the game with quick play to the game server, the player's name and the game "
     "token; the game joins the game server"},
    {"in game", in_game, "the in-game view shows; the chat service hears of the match"},
    {"a minute hidden", hidden_minute, "with the window hidden, the world sees a status poll every 2 s"},
    {"disconnect, stop, exit", disconnect_stop_exit,
     "the match ends: the game prints the voice-chat disconnect line, the program stops it, the game log holds it"},
    {"result", result, "the result screen shows the win and the rating change"},
    {"restart resumes", restart_resumes,
     "a new start: no terms, no sign-in window, a refresh grant, the play screen, the result not shown again"},
};

TEST(Road, FirstEvening) {
    drive_from_first_start(evening);
}

}  // namespace
}  // namespace road
