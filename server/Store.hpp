#pragma once

#include "contract/Result.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace glintway::server {

// Where players and runs live. SqliteStore (one process) and PostgresStore
// (several processes) keep the same rules, and one test suite runs on both.
// Every write is one transaction; a call that returns a value has committed.
// Calls may come from several threads at once.
//
// Every call returns a Result: a fault of the database (unreachable, full,
// read-only, timed out) is an Error with one of the codes below, and nothing
// was written. Only opening a store throws (Store::Error): a server that
// cannot open its database cannot start.
class Store {
public:
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // The codes of a failed call.
    static constexpr const char* kUnavailable = "unavailable"; // unreachable, lost, timed out
    static constexpr const char* kReadOnly = "read_only";      // the database takes no writes
    static constexpr const char* kFull = "full";               // no room on its disk
    static constexpr const char* kFailed = "failed";           // any other fault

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
        // Further boards the run counts on (its week's), with the same rules.
        std::vector<std::string> alsoOn;
    };

    // A player's place on a board.
    struct Standing {
        std::string board;
        std::int64_t rank = 0; // 1 is the top
        std::int64_t of = 0;   // players on the board
        std::int32_t best = 0;
        std::string bestRunId;
        bool newBest = false; // the run just stored became the entry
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
        // The standings on NewRun::alsoOn, in that order (stored runs only).
        std::vector<Standing> alsoOn;
    };

    struct Entry {
        std::int64_t rank = 0;
        std::string playerId;
        std::string name;
        std::int32_t score = 0;
        std::string runId;
        std::int64_t achievedMs = 0;
        // The entry's place in the board's order (sortKey below): a cursor.
        std::int64_t key = 0;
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
        // "listed", "held" (waits for a moderator) or "removed".
        std::string status = "listed";
    };

    // What /readyz reports: a round trip, a committed write, the schema.
    struct Health {
        bool reachable = false;
        bool writable = false;
        bool migrated = false; // at the schema version of this server
        std::string why;       // what is wrong, in words (empty when all is well)
        [[nodiscard]] bool ready() const { return reachable && writable && migrated; }
    };

    // A token bucket: `burst` tokens at most, `perSecond` back.
    struct BucketRule {
        double perSecond = 0.0;
        double burst = 1.0;
    };
    struct Taken {
        double tokens = 0.0;      // taken (0: none, the bucket had fewer than asked)
        double waitSeconds = 0.0; // when none: until the bucket holds what was asked
    };

    // Scores above this cannot be ordered (no run of at most two hours gets near it).
    static constexpr std::int32_t kMaxScore = (1 << 22) - 1;
    // Page sizes and id lists are bounded by the API; the stores rely on it.
    static constexpr std::size_t kMaxIds = 100;

    virtual ~Store() = default;

    // "sqlite" or "postgres".
    [[nodiscard]] virtual std::string kind() const = 0;
    // Whether several processes share this database (and so its buckets).
    [[nodiscard]] virtual bool shared() const = 0;

    // false: a player with this id or token hash exists already.
    [[nodiscard]] virtual Result<bool> createPlayer(const std::string& id, const std::string& name,
                                                    const std::string& tokenHash, std::int64_t nowMs) = 0;
    [[nodiscard]] virtual Result<std::optional<Player>> playerByTokenHash(const std::string& tokenHash) = 0;
    // false: no such player.
    [[nodiscard]] virtual Result<bool> renamePlayer(const std::string& id, const std::string& name) = 0;

    // Stores the run, listed and on no ticket, and, on its board and on each
    // of run.alsoOn, makes it the player's entry when it beats the one there
    // (a tie keeps the earlier run): submitReviewedRun below. A copy of a
    // removed run is `taken`.
    [[nodiscard]] Result<SubmitResult> submitRun(const NewRun& run) {
        auto r = submitReviewedRun(ReviewedRun{run, {}, false, {}});
        if (!r) {
            return fail(std::move(r).error());
        }
        return plainOf(*r);
    }
    // The run already on `board` with this fingerprint, to refuse a copy
    // before spending a replay on it (findReviewedRun below).
    [[nodiscard]] Result<std::optional<SubmitResult>>
    findRun(const std::string& board, const std::string& fingerprint, const std::string& playerId) {
        auto r = findReviewedRun(board, fingerprint, playerId);
        if (!r) {
            return fail(std::move(r).error());
        }
        if (!*r) {
            return std::optional<SubmitResult>();
        }
        return std::optional<SubmitResult>(plainOf(**r));
    }

    // Entries from rank offset + 1 on, at most `limit`, best first.
    [[nodiscard]] virtual Result<Page> top(const std::string& board, std::int64_t limit,
                                           std::int64_t offset) = 0;
    // Entries after the one at `key` (Entry::key) in the board's order, at
    // most `limit`: the next page, however deep, without counting the rows
    // before it.
    [[nodiscard]] virtual Result<Page> after(const std::string& board, std::int64_t key,
                                             std::int64_t limit) = 0;
    // The player's entry with up to n entries above and n below; none when the
    // player has no entry on the board.
    [[nodiscard]] virtual Result<std::optional<Page>> around(const std::string& board,
                                                             const std::string& playerId, std::int64_t n) = 0;
    // The entries of these players (at most kMaxIds; those with no entry are
    // left out), best first.
    [[nodiscard]] virtual Result<Page> entriesOf(const std::string& board,
                                                 const std::vector<std::string>& playerIds) = 0;
    [[nodiscard]] virtual Result<std::optional<Standing>> standing(const std::string& board,
                                                                   const std::string& playerId) = 0;
    [[nodiscard]] virtual Result<std::optional<StoredRun>> run(const std::string& id) = 0;

    // The secret stored under `name`, or `candidate` stored now when there is
    // none: every process on one database gets the same value.
    [[nodiscard]] virtual Result<std::string> secret(const std::string& name,
                                                     const std::string& candidate) = 0;

    // Refills the bucket `key` to `nowMs` under `rule`, then takes as many
    // tokens as it holds up to `most`, if it holds at least `least` (else
    // none). Shared by every process on the database.
    [[nodiscard]] virtual Result<Taken> takeTokens(const std::string& key, BucketRule rule, double least,
                                                   double most, std::int64_t nowMs) = 0;
    // Takes `cost` tokens whatever the bucket holds (a cost known only
    // afterwards, such as replay CPU): the bucket may go down to -burst.
    [[nodiscard]] virtual Result<void> chargeTokens(const std::string& key, BucketRule rule, double cost,
                                                    std::int64_t nowMs) = 0;

    // A round trip, a committed write and the schema version; never fails.
    [[nodiscard]] virtual Health probe() = 0;

    // The order of a board in one integer: higher scores first, then earlier runs.
    [[nodiscard]] static std::int64_t sortKey(std::int32_t score, std::int64_t seq) {
        return (static_cast<std::int64_t>(kMaxScore - score) << kScoreShift) + seq;
    }
    // The smallest key of a score (where its tied entries begin).
    [[nodiscard]] static std::int64_t firstKeyOf(std::int32_t score) { return sortKey(score, 0); }
    [[nodiscard]] static std::int32_t scoreOfKey(std::int64_t key) {
        return kMaxScore - static_cast<std::int32_t>(key >> kScoreShift);
    }

    // The rank index: besides the count of each score, each board keeps the
    // count of entries in blocks of keys (2^20 and 2^10 keys), so the rank of
    // any key, and the key at any rank, are sums over a few hundred rows at
    // most, however many players share a score.
    static constexpr int kScoreShift = 40;
    static constexpr int kCoarseShift = 20;
    static constexpr int kFineShift = 10;

    // One count of the rank index: level 0 counts the entries of a score
    // (bucket: the score), levels 1 and 2 those of a coarse and of a fine
    // block of keys (bucket: the block's number).
    struct IndexDelta {
        int level = 0;
        std::int64_t bucket = 0;
        std::int64_t players = 0;
    };
    // The counts that change when one entry of a board moves from `from`
    // (none: a new entry) to `to` (none: the entry goes), by level, then
    // bucket: one order for every transaction. Counts that stay are left out.
    [[nodiscard]] static std::vector<IndexDelta> indexDeltas(std::optional<std::int64_t> from,
                                                             std::optional<std::int64_t> to);

    // The runs an entry of `board` comes from: its own, or for a week the
    // all-time board's runs accepted in that week ([fromMs, toMs)).
    struct RunsOf {
        std::string board;
        std::int64_t fromMs = std::numeric_limits<std::int64_t>::min();
        std::int64_t toMs = std::numeric_limits<std::int64_t>::max();
    };
    [[nodiscard]] static RunsOf runsOf(const std::string& board);
    // The week's board a run of `board` accepted at `acceptedMs` counts on
    // too ("" for none: daily and weekly boards).
    [[nodiscard]] static std::string weekOf(const std::string& board, std::int64_t acceptedMs);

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
    [[nodiscard]] virtual Result<bool> issueTicket(const Ticket& ticket, std::size_t keepOpen,
                                                   std::int64_t forgetBeforeMs) = 0;
    [[nodiscard]] virtual Result<std::optional<Ticket>> ticket(const std::string& id) = 0;
    // Spends an open ticket on a run refused after its replay. false: it was
    // spent already, or there is no such ticket.
    [[nodiscard]] virtual Result<bool> spendTicket(const std::string& id, const std::string& outcome,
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
    // listed; a listed run better than the player's entry becomes it, on its
    // board and on each of run.alsoOn (SubmitResult::alsoOn: their standings).
    // A held run enters none until approved. One transaction. A score
    // outside 0..kMaxScore is a fault of the caller (std::invalid_argument).
    [[nodiscard]] virtual Result<ReviewedResult> submitReviewedRun(const ReviewedRun& reviewed) = 0;
    // The run on `board` with this fingerprint, whatever its status.
    [[nodiscard]] virtual Result<std::optional<ReviewedResult>>
    findReviewedRun(const std::string& board, const std::string& fingerprint,
                    const std::string& playerId) = 0;
    // The answer to a run whose fingerprint its board has already, from that
    // earlier run: removed when a moderator removed it, taken when it is
    // another player's, else repeated (held when it is). Both stores answer
    // so; they add the player's standing to a listed repeat.
    [[nodiscard]] static ReviewedResult earlierRunAnswer(std::string runId, std::int32_t score,
                                                         const std::string& status, bool samePlayer);

    struct Trust {
        bool banned = false;
        // Runs of the player a moderator removed.
        std::int64_t removedRuns = 0;
    };
    [[nodiscard]] virtual Result<std::optional<Trust>> trustOf(const std::string& playerId) = 0;
    // "listed", "held" or "removed"; "" for no such run.
    [[nodiscard]] virtual Result<std::string> runStatus(const std::string& runId) = 0;

    // Records refused after their replay, by the digest of their bytes.
    struct Refusal {
        std::string reason;
        std::string message;
    };
    [[nodiscard]] virtual Result<std::optional<Refusal>> refusal(const std::string& digest) = 0;
    // Remembers one; those refused before `forgetBeforeMs` are forgotten.
    [[nodiscard]] virtual Result<void> rememberRefusal(const std::string& digest, const Refusal& refusal,
                                                       std::int64_t nowMs, std::int64_t forgetBeforeMs) = 0;

    // Runs whose fingerprints an earlier server stored ("seed:N",
    // "inputs:HEX"), up to `limit`, for the server to rewrite.
    struct LegacyRun {
        std::string id;
        std::string record;
    };
    [[nodiscard]] virtual Result<std::vector<LegacyRun>> legacyFingerprints(std::size_t limit) = 0;
    // Gives the run its current fingerprint. When another run of the board
    // has it already (a copy the earlier form let through), this one keeps
    // `fingerprint` + "/" + its id, is held for review and leaves the board;
    // returns the id of the earlier run then, "" otherwise.
    [[nodiscard]] virtual Result<std::string> rewriteFingerprint(const std::string& runId,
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
    [[nodiscard]] virtual Result<std::vector<RunRow>> heldRuns(std::size_t limit) = 0;
    // A held run goes on its board and its week's (and becomes the entry
    // when better).
    [[nodiscard]] virtual Result<std::optional<std::string>> approveRun(const std::string& runId,
                                                                        const Note& note) = 0;
    // A run leaves its board (and its week's) for good; the player's later
    // runs are held.
    [[nodiscard]] virtual Result<std::optional<std::string>> removeRun(const std::string& runId,
                                                                       const Note& note) = 0;
    // A banned player's entries leave every board (and come back unbanned).
    [[nodiscard]] virtual Result<std::optional<std::string>> setBanned(const std::string& playerId,
                                                                       bool banned, const Note& note) = 0;
    // `name` is checked by the caller (PlayerName).
    [[nodiscard]] virtual Result<std::optional<std::string>>
    moderateName(const std::string& playerId, const std::string& name, const Note& note) = 0;
    // Every run and entry of the board goes; its open tickets are spent. An
    // all-time board's weeks lose their entries with its runs (a week's own
    // reset clears its entries only; Moderation resets weeks with their board).
    [[nodiscard]] virtual Result<std::string> resetBoard(const std::string& board, const Note& note) = 0;
    // The player, their runs, entries and tickets go; earlier audit rows
    // about them keep the id and lose what changed (it holds names).
    [[nodiscard]] virtual Result<std::optional<std::string>> erasePlayer(const std::string& playerId,
                                                                         const Note& note) = 0;
    // The player's token is replaced by one nobody holds.
    [[nodiscard]] virtual Result<std::optional<std::string>>
    replaceToken(const std::string& playerId, const std::string& tokenHash, const Note& note) = 0;
    // An audit row of its own (for the commands that only read).
    [[nodiscard]] virtual Result<void> audit(const std::string& target, const Note& note,
                                             const std::string& changed) = 0;
    // The newest `limit` rows, the newest last.
    [[nodiscard]] virtual Result<std::vector<AuditEntry>> auditLog(std::size_t limit) = 0;

    // For exports: every run of a board (any status), by order of arrival.
    [[nodiscard]] virtual Result<std::vector<RunRow>> boardRuns(const std::string& board) = 0;
    struct PlayerData {
        Player player;
        std::int64_t createdMs = 0;
        Trust trust;
        std::vector<RunRow> runs;
        std::vector<Ticket> tickets;
    };
    [[nodiscard]] virtual Result<std::optional<PlayerData>> playerData(const std::string& playerId) = 0;

private:
    [[nodiscard]] static SubmitResult plainOf(const ReviewedResult& r) {
        SubmitResult out = r.submit;
        using Kind = ReviewedResult::Kind;
        out.kind = r.kind == Kind::stored     ? SubmitResult::Kind::stored
                   : r.kind == Kind::repeated ? SubmitResult::Kind::repeated
                                              : SubmitResult::Kind::taken;
        return out;
    }

public:
    // --- end of run tickets, review and moderation -------------------------------
};

} // namespace glintway::server
