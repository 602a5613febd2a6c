#pragma once

#include "contract/BoardName.hpp"
#include "contract/Result.hpp"
#include "server/ApiError.hpp"
#include "server/ApiRequest.hpp"
#include "server/CpuBudget.hpp"
#include "server/DailySeed.hpp"
#include "server/GameVersions.hpp"
#include "server/Metrics.hpp"
#include "server/RefusalMemory.hpp"
#include "server/ScoreCeilings.hpp"
#include "server/ServerOptions.hpp"
#include "server/SharedBuckets.hpp"
#include "server/Store.hpp"
#include "server/TicketBook.hpp"
#include "server/VerifierPool.hpp"
#include "server/WorkQueue.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glintway::server {

// The leaderboard's rules in one place: who may send what to which board,
// on which ticket, when a run is accepted, held for review or refused, what
// replays may cost each client, how boards rank, what day and week it is.
// The HTTP face (Api) only reads requests, authenticates, limits and
// encodes; tests call this class directly (moderators' commands work on the
// store through Moderation). Every call answers a
// Result: a refusal is an ApiError carrying its reason and HTTP status (a
// fault of the database is 503 "unavailable": nothing was stored).
//
// The calls may wait on the database: run them on a store worker (the
// WorkQueue given here), never on a thread that serves connections. The
// clock is injected: tests set the day.
class Leaderboard {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    struct NewPlayer {
        std::string id;
        std::string token; // shown once; only its hash is kept
        std::string name;
    };

    struct Accepted {
        std::string runId;
        std::string board;
        std::int32_t score = 0;
        Store::Standing standing; // the player's on the board, after the run
        bool newBest = false;
        bool repeated = false; // the same run again: its first answer, nothing stored
        // Stored, but waiting for a moderator: on no board yet (202 held).
        bool held = false;
        // The week's board the run counts on too (colours and shapes only).
        std::optional<Store::Standing> week;
    };

    // What POST /v1/tickets hands out.
    using Ticket = Store::Ticket;

    struct BoardPage {
        std::string board;
        std::int64_t of = 0;
        std::vector<Store::Entry> entries;
        // The cursor of the next page, when there may be one.
        std::optional<std::int64_t> next;
    };

    struct Around {
        std::string board;
        std::int64_t of = 0;
        std::string playerId;
        std::int64_t rank = 0;
        std::vector<Store::Entry> entries;
    };

    struct Day {
        std::string date;
        BoardName board;
        std::uint64_t seed = 0;
        std::chrono::system_clock::time_point endsAt;
    };

    struct Week {
        std::string week;
        BoardName colours;
        BoardName shapes;
        std::chrono::system_clock::time_point startsAt;
        std::chrono::system_clock::time_point endsAt;
    };

    using Done = std::function<void(Result<Accepted, ApiError>)>;

    // Rewrites the fingerprints of earlier servers in the store first.
    // `buckets` hold the replay budgets; `options` the trust rules (tickets,
    // versions, ceilings, the CPU share and limit).
    Leaderboard(Store& store, const DailySeed& daily, VerifierPool& verifier, WorkQueue& storeWork,
                Metrics& metrics, Clock clock, SharedBuckets& buckets, const ServerOptions& options);

    [[nodiscard]] std::chrono::system_clock::time_point now() const { return clock_(); }
    void setClock(Clock clock) { clock_ = std::move(clock); }

    // --- Players
    // A name as the client sent it (checked by PlayerName).
    [[nodiscard]] Result<NewPlayer, ApiError> createPlayer(std::string_view rawName);
    // The player of a bearer token (401 when there is none).
    [[nodiscard]] Result<Store::Player, ApiError> playerOfToken(const std::string& token);
    [[nodiscard]] Result<Store::Player, ApiError> rename(const Store::Player& player,
                                                         std::string_view rawName);
    // GET /v1/players/me: the token's player; 401 "unknown_player" only when
    // the server knows no player of it (the game then signs up anew).
    [[nodiscard]] Result<Store::Player, ApiError> me(const std::string& token);

    // --- Run tickets
    // A ticket of `board` for the player (server/README.md, "Run tickets").
    [[nodiscard]] Result<Ticket, ApiError> issueTicket(const Store::Player& player, std::string_view board);

    // --- Runs
    // The acceptance of a run, in three steps:
    //   1. checks before the replay, cheap first: the board, the record, the
    //      day; the version, the steps against the score; a ban; a record
    //      refused before; the ticket (its player, board, seed, expiry); copies
    //      and retries; the ticket spent; real time since the ticket; the
    //      CPU budgets of the player and the address. A refusal here costs
    //      no replay;
    //   2. the replay, on the verifier pool (refused at once, 503 busy, when
    //      the pool has no room: its capacity is measured);
    //   3. the decision after the replay, on a store worker: a refusal is
    //      remembered and spends the ticket; an accepted run is reviewed
    //      (held or listed), stored, and spends its ticket.
    // `done` is called once, on a store or verifier worker, maybe before
    // this returns. `address` is the client's, for its CPU budget.
    void submitRun(const Store::Player& player, const std::string& address,
                   const ApiRequest::Submission& submission, Done done);
    // The same, waiting for the answer (tests and tools; never from a store
    // worker, which the decision needs).
    [[nodiscard]] Result<Accepted, ApiError> submitRunAndWait(const Store::Player& player,
                                                              const ApiRequest::Submission& submission,
                                                              const std::string& address = "local");
    // A listed run (a held or removed one is "not_found").
    [[nodiscard]] Result<Store::StoredRun, ApiError> run(const std::string& runId);

    [[nodiscard]] const CpuBudget& budget() const { return budget_; }
    [[nodiscard]] const GameVersions& versions() const { return versions_; }

    // --- Boards
    // The board's entries from rank offset + 1.
    [[nodiscard]] Result<BoardPage, ApiError> top(std::string_view board, std::int64_t limit,
                                                  std::int64_t offset);
    // The entries after a cursor (BoardPage::next of an earlier page).
    [[nodiscard]] Result<BoardPage, ApiError> after(std::string_view board, std::int64_t cursor,
                                                    std::int64_t limit);
    [[nodiscard]] Result<Around, ApiError> around(std::string_view board, const std::string& playerId,
                                                  std::int64_t n);
    // The entries of these players on the board (a friends list).
    [[nodiscard]] Result<BoardPage, ApiError> players(std::string_view board,
                                                      const std::vector<std::string>& ids);

    // --- The calendar
    [[nodiscard]] Day today() const;
    [[nodiscard]] Week thisWeek() const;

private:
    struct Checked; // a run that passed the checks before its replay
    [[nodiscard]] Result<BoardName, ApiError> readableBoard(std::string_view board) const;
    [[nodiscard]] Result<Checked, ApiError> checkBeforeReplay(const Store::Player& player,
                                                              const std::string& address,
                                                              const ApiRequest::Submission& submission);
    [[nodiscard]] Result<Accepted, ApiError> decideAfterReplay(const Checked& c,
                                                               const VerifierPool::Replayed& replay);
    // A stored or earlier run as the answer to give.
    [[nodiscard]] Result<Accepted, ApiError> answer(const Checked& c, const Store::ReviewedResult& r,
                                                    bool repeated) const;
    // A fault of the store as the reply to give (and the error log's line).
    [[nodiscard]] ApiError storeFault(const char* what, const glintway::Error& e) const;

    Store& store_;
    const DailySeed& daily_;
    VerifierPool& verifier_;
    WorkQueue& storeWork_;
    Metrics& metrics_;
    Clock clock_;
    bool acceptUnticketed_;
    TicketBook tickets_;
    GameVersions versions_;
    ScoreCeilings ceilings_;
    RefusalMemory refusals_;
    CpuBudget budget_;
};

} // namespace glintway::server
