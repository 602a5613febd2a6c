#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace glintway::server {

// Where players and runs live. SqliteStore (one process) and PostgresStore
// (several processes) keep the same rules, and one test suite runs on both.
// Every write is one transaction; a method that returns has committed.
// Methods may be called from several threads at once.
class Store {
public:
    // A fault of the database itself (unreachable, full, damaged): the caller
    // answers 503 and nothing was written.
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    struct Player {
        std::string id;
        std::string name;
    };

    struct NewRun {
        std::string id;
        std::string board;
        std::string playerId;
        std::int32_t score = 0;
        std::uint32_t steps = 0;
        // Two runs with the same fingerprint on a board are one run.
        std::string fingerprint;
        // The record's text form, served back for watching.
        std::string record;
        std::int64_t acceptedMs = 0;
    };

    // A player's place on a board.
    struct Standing {
        std::int64_t rank = 0; // 1 is the top
        std::int64_t of = 0;   // players on the board
        std::int32_t best = 0;
        std::string bestRunId;
    };

    struct SubmitResult {
        enum class Kind {
            stored,   // a new run (newBest says whether it became the player's entry)
            repeated, // this player sent this run before: nothing written
            taken,    // another player sent this run before: nothing written
        };
        Kind kind = Kind::stored;
        std::string runId;      // the new run, or the earlier one when repeated
        std::int32_t score = 0; // of that run
        bool newBest = false;
        Standing standing; // the player's, after the run (not for taken)
    };

    struct Entry {
        std::int64_t rank = 0;
        std::string playerId;
        std::string name;
        std::int32_t score = 0;
        std::string runId;
        std::int64_t achievedMs = 0;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct Page {
        std::int64_t of = 0;
        std::vector<Entry> entries;
    };

    struct StoredRun {
        std::string id;
        std::string board;
        std::string playerId;
        std::string playerName;
        std::int32_t score = 0;
        std::uint32_t steps = 0;
        std::string record;
        std::int64_t acceptedMs = 0;
    };

    // Scores above this cannot be ordered (no run of at most two hours gets near it).
    static constexpr std::int32_t kMaxScore = (1 << 22) - 1;

    virtual ~Store() = default;

    // "sqlite" or "postgres".
    [[nodiscard]] virtual std::string kind() const = 0;

    // false: a player with this id or token hash exists already.
    [[nodiscard]] virtual bool createPlayer(const std::string& id, const std::string& name,
                                            const std::string& tokenHash, std::int64_t nowMs) = 0;
    [[nodiscard]] virtual std::optional<Player> playerByTokenHash(const std::string& tokenHash) = 0;
    // false: no such player.
    [[nodiscard]] virtual bool renamePlayer(const std::string& id, const std::string& name) = 0;

    // Stores the run and, when it beats the player's entry on its board (a
    // tie keeps the earlier run), makes it the entry. One transaction.
    [[nodiscard]] virtual SubmitResult submitRun(const NewRun& run) = 0;
    // The run already on `board` with this fingerprint, to refuse a copy
    // before spending a replay on it.
    [[nodiscard]] virtual std::optional<SubmitResult>
    findRun(const std::string& board, const std::string& fingerprint, const std::string& playerId) = 0;

    // Entries from rank offset + 1 on, at most `limit`, best first.
    [[nodiscard]] virtual Page top(const std::string& board, std::int64_t limit, std::int64_t offset) = 0;
    // The player's entry with up to n entries above and n below; none when the
    // player has no entry on the board.
    [[nodiscard]] virtual std::optional<Page> around(const std::string& board, const std::string& playerId,
                                                     std::int64_t n) = 0;
    [[nodiscard]] virtual std::optional<Standing> standing(const std::string& board,
                                                           const std::string& playerId) = 0;
    [[nodiscard]] virtual std::optional<StoredRun> run(const std::string& id) = 0;

    // The secret stored under `name`, or `candidate` stored now when there is
    // none: every process on one database gets the same value.
    [[nodiscard]] virtual std::string secret(const std::string& name, const std::string& candidate) = 0;

    // A round trip to the database.
    [[nodiscard]] virtual bool healthy() = 0;

    // The order of a board in one integer: higher scores first, then earlier runs.
    [[nodiscard]] static std::int64_t sortKey(std::int32_t score, std::int64_t seq) {
        return (static_cast<std::int64_t>(kMaxScore - score) << 40) + seq;
    }
    // The smallest key of a score (where its tied entries begin).
    [[nodiscard]] static std::int64_t firstKeyOf(std::int32_t score) { return sortKey(score, 0); }
};

} // namespace glintway::server
