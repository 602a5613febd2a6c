#pragma once

#include <string>

namespace glintway {

// The game's player on one leaderboard server: the random id and the secret
// token it gave (the token is never logged), and the name it has.
struct LeaderboardPlayer {
    std::string id;
    std::string token;
    std::string name;

    friend bool operator==(const LeaderboardPlayer&, const LeaderboardPlayer&) = default;
};

} // namespace glintway
