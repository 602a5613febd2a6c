#pragma once

#include <cstdint>
#include <string>

namespace glintway {

// A run ticket of the leaderboard server (POST /v1/tickets): good for one
// run on `board`, played on `seed`, whose record carries `id`. It is the
// player's (it means nothing with another token) and expires.
struct LeaderboardTicket {
    std::string id;
    std::string board;
    std::uint64_t seed = 0;
    // The server's times (UTC, ISO 8601), as it gave them.
    std::string issuedAt;
    std::string expiresAt;
    // Seconds from the issue to the expiry by the server's clock: the
    // device measures the ticket's life from when it came, with its own
    // clock, so a clock set wrong does not make a ticket look alive.
    double lifetimeSeconds = 0.0;

    friend bool operator==(const LeaderboardTicket&, const LeaderboardTicket&) = default;
};

} // namespace glintway
