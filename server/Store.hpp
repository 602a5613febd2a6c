#pragma once

#include <cstddef>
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

    // --- Run tickets, review and moderation ------------------------------------
    // (server/README.md: "Run tickets", "Review", "Moderation"). Every method
    // below is one transaction, as above.

    struct Ticket {
        std::string id;
        std::string playerId;
        std::string board;
        std::uint64_t seed = 0;
        std::int64_t issuedMs = 0;
        std::int64_t expiresMs = 0;
        // Once spent: when, how ("listed", "held", "refused:REASON",
        // "replaced", "reset") and, for a stored run, which.
        std::optional<std::int64_t> spentMs;
        std::string outcome;
        std::string runId;
    };
    // Stores a new ticket. The player's open tickets on its board beyond the
    // newest `keepOpen` (this one counted) are spent as "replaced", and
    // tickets that expired before `forgetBeforeMs` are forgotten. false: a
    // ticket with this id exists.
    [[nodiscard]] virtual bool issueTicket(const Ticket& ticket, std::size_t keepOpen,
                                           std::int64_t forgetBeforeMs) = 0;
    [[nodiscard]] virtual std::optional<Ticket> ticket(const std::string& id) = 0;
    // Spends an open ticket on a run refused after its replay. false: it was
    // spent already, or there is no such ticket.
    [[nodiscard]] virtual bool spendTicket(const std::string& id, const std::string& outcome,
                                           std::int64_t nowMs) = 0;

    struct ReviewedRun {
        NewRun run;
        // "" for a run sent without a ticket (a server that takes those).
        std::string ticket;
        // Waits for a moderator instead of going on the board.
        bool held = false;
        // Why it is held and what its inputs measured, for moderators.
        std::string review;
    };
    struct ReviewedResult {
        enum class Kind {
            stored,      // a new run, listed or held
            repeated,    // this player sent this run before: nothing written
            taken,       // another player sent this run before: nothing written
            removed,     // a moderator removed this run: nothing written
            ticketSpent, // the ticket went to another run: nothing written
        };
        Kind kind = Kind::stored;
        // Stored or repeated: the run waits for review.
        bool held = false;
        // The run (new or earlier), its score, newBest and, when listed, the
        // player's standing after it.
        SubmitResult submit;
    };
    // Spends the ticket on the run (one spent already gives ticketSpent,
    // unless this very run spent it: repeated) and stores the run, held or
    // listed; a listed run better than the player's entry becomes it.
    [[nodiscard]] virtual ReviewedResult submitReviewedRun(const ReviewedRun& reviewed) = 0;
    // The run on `board` with this fingerprint, whatever its status.
    [[nodiscard]] virtual std::optional<ReviewedResult> findReviewedRun(const std::string& board,
                                                                        const std::string& fingerprint,
                                                                        const std::string& playerId) = 0;

    struct Trust {
        bool banned = false;
        // Runs of the player a moderator removed.
        std::int64_t removedRuns = 0;
    };
    [[nodiscard]] virtual std::optional<Trust> trustOf(const std::string& playerId) = 0;
    // "listed", "held" or "removed"; "" for no such run.
    [[nodiscard]] virtual std::string runStatus(const std::string& runId) = 0;

    // Records refused after their replay, by the digest of their bytes.
    struct Refusal {
        std::string reason;
        std::string message;
    };
    [[nodiscard]] virtual std::optional<Refusal> refusal(const std::string& digest) = 0;
    // Remembers one; those refused before `forgetBeforeMs` are forgotten.
    virtual void rememberRefusal(const std::string& digest, const Refusal& refusal, std::int64_t nowMs,
                                 std::int64_t forgetBeforeMs) = 0;

    // Runs whose fingerprints an earlier server stored ("seed:N",
    // "inputs:HEX"), up to `limit`, for the server to rewrite.
    struct LegacyRun {
        std::string id;
        std::string record;
    };
    [[nodiscard]] virtual std::vector<LegacyRun> legacyFingerprints(std::size_t limit) = 0;
    // Gives the run its current fingerprint. When another run of the board
    // has it already (a copy the earlier form let through), this one keeps
    // `fingerprint` + "/" + its id, is held for review and leaves the board;
    // returns the id of the earlier run then, "" otherwise.
    [[nodiscard]] virtual std::string rewriteFingerprint(const std::string& runId,
                                                         const std::string& fingerprint) = 0;

    // Moderation. Each call below writes a row of the audit table (when,
    // the command, its target, the reason given, what changed) in the same
    // transaction as the change, and returns what changed in words; none
    // when there is no such run or player.
    struct Note {
        std::string command;
        std::string reason;
        std::int64_t atMs = 0;
    };
    struct AuditEntry {
        std::int64_t seq = 0;
        std::int64_t atMs = 0;
        std::string command;
        std::string target;
        std::string reason;
        std::string changed;
    };
    struct RunRow {
        StoredRun run;
        std::string status;
        std::string ticket;
        std::string review;
    };
    // Held runs, the oldest first.
    [[nodiscard]] virtual std::vector<RunRow> heldRuns(std::size_t limit) = 0;
    // A held run goes on its board (and becomes the entry when better).
    [[nodiscard]] virtual std::optional<std::string> approveRun(const std::string& runId,
                                                                const Note& note) = 0;
    // A run leaves its board for good; the player's later runs are held.
    [[nodiscard]] virtual std::optional<std::string> removeRun(const std::string& runId,
                                                               const Note& note) = 0;
    // A banned player's entries leave every board (and come back unbanned).
    [[nodiscard]] virtual std::optional<std::string> setBanned(const std::string& playerId, bool banned,
                                                               const Note& note) = 0;
    // `name` is checked by the caller (PlayerName).
    [[nodiscard]] virtual std::optional<std::string>
    moderateName(const std::string& playerId, const std::string& name, const Note& note) = 0;
    // Every run and entry of the board goes; its open tickets are spent.
    [[nodiscard]] virtual std::string resetBoard(const std::string& board, const Note& note) = 0;
    // The player, their runs, entries and tickets go; earlier audit rows
    // about them keep the id and lose what changed (it holds names).
    [[nodiscard]] virtual std::optional<std::string> erasePlayer(const std::string& playerId,
                                                                 const Note& note) = 0;
    // The player's token is replaced by one nobody holds.
    [[nodiscard]] virtual std::optional<std::string>
    replaceToken(const std::string& playerId, const std::string& tokenHash, const Note& note) = 0;
    // An audit row of its own (for the commands that only read).
    virtual void audit(const std::string& target, const Note& note, const std::string& changed) = 0;
    // The newest `limit` rows, the newest last.
    [[nodiscard]] virtual std::vector<AuditEntry> auditLog(std::size_t limit) = 0;

    // For exports: every run of a board (any status), by order of arrival.
    [[nodiscard]] virtual std::vector<RunRow> boardRuns(const std::string& board) = 0;
    struct PlayerData {
        Player player;
        std::int64_t createdMs = 0;
        Trust trust;
        std::vector<RunRow> runs;
        std::vector<Ticket> tickets;
    };
    [[nodiscard]] virtual std::optional<PlayerData> playerData(const std::string& playerId) = 0;
    // --- end of run tickets, review and moderation -------------------------------
};

} // namespace glintway::server
