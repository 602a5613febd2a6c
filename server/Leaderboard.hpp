#pragma once

#include "contract/BoardName.hpp"
#include "contract/Result.hpp"
#include "server/ApiError.hpp"
#include "server/ApiRequest.hpp"
#include "server/DailySeed.hpp"
#include "server/Metrics.hpp"
#include "server/Store.hpp"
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
// when a run is accepted, how boards rank, what day and week it is. The HTTP
// face (Api) only reads requests, authenticates, limits and encodes; tests
// and the operator's tools call this class directly. Every call answers a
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
        // The week's board the run counts on too (colours and shapes only).
        std::optional<Store::Standing> week;
    };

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

    Leaderboard(Store& store, const DailySeed& daily, VerifierPool& verifier, WorkQueue& storeWork,
                Metrics& metrics, Clock clock);

    [[nodiscard]] std::chrono::system_clock::time_point now() const { return clock_(); }
    void setClock(Clock clock) { clock_ = std::move(clock); }

    // --- Players
    // A name as the client sent it (checked by PlayerName).
    [[nodiscard]] Result<NewPlayer, ApiError> createPlayer(std::string_view rawName);
    // The player of a bearer token (401 when there is none).
    [[nodiscard]] Result<Store::Player, ApiError> playerOfToken(const std::string& token);
    [[nodiscard]] Result<Store::Player, ApiError> rename(const Store::Player& player,
                                                         std::string_view rawName);

    // --- Runs
    // The acceptance of a run, in three steps:
    //   1. checks before the replay (the board, the record, the day, copies
    //      and retries); a refusal here costs no replay;
    //   2. the replay, on the verifier pool (refused at once, 503 busy, when
    //      the pool has no room: its capacity is measured);
    //   3. the decision after the replay, stored on a store worker.
    // `done` is called once, on a store or verifier worker, maybe before
    // this returns.
    void submitRun(const Store::Player& player, ApiRequest::Submission submission, Done done);
    // The same, waiting for the answer (tests and tools; never from a store
    // worker, which the decision needs).
    [[nodiscard]] Result<Accepted, ApiError> submitRunAndWait(const Store::Player& player,
                                                              ApiRequest::Submission submission);
    [[nodiscard]] Result<Store::StoredRun, ApiError> run(const std::string& runId);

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
                                                              ApiRequest::Submission submission);
    [[nodiscard]] Result<Accepted, ApiError> decideAfterReplay(const Checked& run,
                                                               const VerifierPool::Replayed& replay);
    // A fault of the store as the reply to give (and the error log's line).
    [[nodiscard]] ApiError storeFault(const char* what, const glintway::Error& e) const;

    Store& store_;
    const DailySeed& daily_;
    VerifierPool& verifier_;
    WorkQueue& storeWork_;
    Metrics& metrics_;
    Clock clock_;
};

} // namespace glintway::server
