#pragma once
// The road from ACCEPT on a found match to the game process, in a program at its play screen
// against a world that starts the match with its host when it is accepted: PLAY queues, the
// world finds the match on demand, ACCEPT is pressed and the clock runs until a process of the
// program works in the game folder. Then the game joins, the world ends the match, the game
// is stopped and the result's CONTINUE leads back to the play screen for the next round.
#include <string>
#include <vector>

#include "idle/session.hpp"

namespace accept_road {

struct Accepted {
    double ms;                          // from the press on ACCEPT to the game process
    std::vector<std::string> requests;  // what the world saw meanwhile, the accept first
};

Accepted accept_to_game(bench_session::Running& app);

// The requests of the road that wait on each other, each one round trip on a warm
// connection: the accept, the status poll that brings the match, and the version document
// of each preparation (the quick check's, then the launch's, one after the other).
std::vector<std::string> chain(const std::vector<std::string>& requests);
// Its length when the launch waits for the quick check, as the page calls them.
constexpr std::size_t least_chain = 4;

}  // namespace accept_road
