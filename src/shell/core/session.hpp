#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// The signed-in account.
struct Session {
    std::string site_token;  // bearer token of the project site's web API
    std::string game_token;  // game-services access token, passed to the game
    std::string player_uuid;
    std::string player_name;
};

// Sign-outs so far. A sign-in that began before a sign-out never stores its refresh token or
// its Session after it: `m` orders the saved-token writes against the sign-out.
struct SignOuts {
    std::mutex m;
    std::atomic<std::uint64_t> count{0};
};
