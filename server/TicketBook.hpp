#pragma once

#include "contract/BoardName.hpp"
#include "contract/Result.hpp"
#include "contract/RunRecord.hpp"
#include "server/ApiError.hpp"
#include "server/DailySeed.hpp"
#include "server/Store.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace glintway::server {

// Run tickets: a random one-use ticket for a player and a board (so its
// mode), with the run's seed (random per ticket; the day's seed on a daily
// board) and the time it was handed out. The record carries it; the server
// takes a run only on an open ticket of its player and board whose seed is
// the record's. A ticket lasts kLifetime: a day, so that the best of a
// player's recent runs can still be sent when they ask (the game fetches a
// ticket ahead for every run, and Send offers the best one). A player holds
// at most kOpenPerBoard open tickets a board: a new one spends the oldest,
// so tickets cannot be hoarded in bulk for the tracks they give (fetching is
// also held to the token's write rate).
class TicketBook {
public:
    static constexpr std::chrono::hours kLifetime{24};
    static constexpr std::size_t kOpenPerBoard = 20;
    // Tickets are kept this long after they expire (for the answers to runs
    // sent again), then forgotten.
    static constexpr std::chrono::days kKeepExpired{7};

    TicketBook(Store& store, const DailySeed& daily) : store_(store), daily_(daily) {}

    // A new ticket. wrong_board for a weekly board (weeks take no runs of
    // their own) and for a daily board that takes no runs at `now`; 503
    // unavailable when the store failed.
    [[nodiscard]] Result<Store::Ticket, ApiError> issue(const std::string& playerId, const BoardName& board,
                                                        std::chrono::system_clock::time_point now);

    // The ticket `record` was played on, checked against the player, the
    // board, the seed and the time; it may be spent already (the caller
    // tells a run sent again from another run on it). Refusals: no_ticket,
    // bad_ticket (and 503 unavailable when the store failed).
    [[nodiscard]] Result<Store::Ticket, ApiError> check(const std::string& playerId, const BoardName& board,
                                                        const RunRecord& record, std::int64_t nowMs);

private:
    Store& store_;
    const DailySeed& daily_;
};

} // namespace glintway::server
