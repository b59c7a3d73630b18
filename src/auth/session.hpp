#pragma once
#include <string>

// The signed-in account.
struct Session {
    std::string site_token;   // bearer token of the project site's web API
    std::string game_token;   // game-services access token, passed to the game
    std::string player_uuid;
    std::string player_name;
};
