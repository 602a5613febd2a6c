#pragma once

#include "contract/RunRecord.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace glintway::server::test {

// A player of a server under test who plays every run on a ticket of its
// own: a ticket from POST /v1/tickets, a run on its seed (the autoplayer's,
// or the same run played by a generated hand), sent with the ticket in it.
class TicketedPlayer {
public:
    struct Ticket {
        std::string id;
        std::string board;
        std::uint64_t seed = 0;
        nlohmann::json reply;
    };

    // Makes the player on the server behind `client` (which must outlive it).
    TicketedPlayer(httplib::Client& client, const std::string& name);

    [[nodiscard]] const std::string& id() const { return id_; }
    [[nodiscard]] const std::string& token() const { return token_; }

    // Throws unless the server hands one out.
    [[nodiscard]] Ticket ticket(const std::string& board);
    // A fair run: the autoplayer's run on the ticket's seed (missing after
    // minScore..maxScore points), played again by a hand of `handSeed`.
    [[nodiscard]] static RunRecord fairRun(const Ticket& ticket, int maxScore, int minScore = 0,
                                           std::uint64_t handSeed = 1);
    // Each autoplay run replayed and played again by a hand of its own, on a few threads.
    [[nodiscard]] static std::vector<RunRecord> byHand(const std::vector<RunRecord>& played,
                                                       std::uint64_t seed);
    // The autoplayer's own run on the ticket.
    [[nodiscard]] static RunRecord botRun(const Ticket& ticket, int maxScore, int minScore = 0);
    [[nodiscard]] httplib::Result send(const std::string& board, const RunRecord& record);

    // The game time of a record, for moving a fake clock past it.
    [[nodiscard]] static std::chrono::milliseconds gameTime(const RunRecord& record);

private:
    httplib::Client& client_;
    std::string id_;
    std::string token_;
};

} // namespace glintway::server::test
