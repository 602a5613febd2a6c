/*
 * Keeps players, runs, boards, run tickets and the moderation log in one SQLite file. Writes go
 * through write(), which hands its work the one writer connection under writeMutex_; reads borrow
 * a connection from a small pool and open a transaction where several queries must agree. Beside a
 * board's entries lie counts per score and per block of sort keys, and recount() has to change
 * them in the transaction that changes an entry, because rankOf() and keyAt() find places by
 * adding them up. Submitted runs are gathered into batches that share one commit, and the writer's
 * WAL hook wakes a thread that copies the WAL back into the file. Inside, errors travel as Fault
 * exceptions, which guarded() turns into Results.
 */
#include "server/SqliteStore.hpp"

#include "contract/BoardName.hpp"
#include "server/Crypto.hpp"
#include "server/Migrations.hpp"
#include "server/ServerLog.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <mutex>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace glintway::server {

namespace {

// A fault inside the store; every public call turns it into an Error.
struct Fault {
    // One of the Store codes, as codeOf() picks it, so a caller can tell a full disk from a failed
    // statement.
    std::string code;
    std::string message;
    // Set when the connection itself may be of no more use: write() then closes the writer, and
    // the next write opens a new one.
    bool closesWriter = false;
};

// Extended codes keep the primary code in their low byte, so the mask lets one case serve them
// all: SQLITE_IOERR_FSYNC is 1034, and 1034 & 0xff is 10, SQLITE_IOERR. What is not listed, a
// broken constraint for example, becomes kFailed.
const char* codeOf(int rc) {
    switch (rc & 0xff) {
    case SQLITE_FULL:
        return Store::kFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return Store::kReadOnly;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_PROTOCOL:
        return Store::kUnavailable;
    default:
        return Store::kFailed;
    }
}

// The text comes from the connection's last error, so call this before another call on the
// connection replaces it. Without a connection the code's general text is used. A busy or locked
// database leaves closesWriter false, as waiting may be enough there.
[[noreturn]] void raise(sqlite3* db, int rc, const std::string& what) {
    const int primary = rc & 0xff;
    throw Fault{codeOf(rc),
                fmt::format("sqlite: {}: {}", what, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)),
                primary == SQLITE_FULL || primary == SQLITE_READONLY || primary == SQLITE_IOERR ||
                    primary == SQLITE_CANTOPEN || primary == SQLITE_PERM};
}

// Runs the work and turns a Fault into a failed Result; other exceptions pass through. The
// Result's type follows what the work returns, so a lambda with several kinds of return needs its
// return type written out.
template <class F>
auto guarded(F&& work) -> Result<decltype(work())> {
    using T = decltype(work());
    try {
        // Work that returns nothing has no value to wrap, so success is an empty Result.
        if constexpr (std::is_void_v<T>) {
            work();
            return {};
        } else {
            return work();
        }
    } catch (const Fault& f) {
        return fail(f.code, f.message);
    }
}

// Wall-clock time, since it is stored and compared across restarts and processes, which a steady
// clock would not allow.
std::int64_t wallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

// A connection with its prepared statements, kept for its life.
struct SqliteStore::Connection {
    sqlite3* db = nullptr;
    // Keyed by the SQL text, so equal text means the same statement. Two Stmts with equal text
    // alive at once on one connection would share one cursor and one set of bindings: end the
    // first before making the second.
    std::unordered_map<std::string, sqlite3_stmt*> statements;
    // Statements go before the connection they belong to. The handle may be null, or left over
    // from a failed open; closing is right for both.
    ~Connection() {
        for (auto& [sql, s] : statements) {
            sqlite3_finalize(s);
        }
        sqlite3_close_v2(db);
    }
    // Compiles the text on first use and returns the kept statement after that. Text with values
    // pasted into it would add a new statement per value for the life of the connection, so values
    // belong in bindings.
    sqlite3_stmt* prepare(const std::string& sql) {
        auto it = statements.find(sql);
        if (it != statements.end()) {
            return it->second;
        }
        sqlite3_stmt* s = nullptr;
        // The persistent flag tells SQLite that the statement will be kept for long, so it does
        // not take the connection's small pool of fast memory for it.
        const int rc = sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
        if (rc != SQLITE_OK) {
            raise(db, rc, "prepare");
        }
        statements.emplace(sql, s);
        return s;
    }
};

namespace {

using Connection = SqliteStore::Connection;

// A prepared statement of the connection, bound; reset on scope exit.
class Stmt {
public:
    Stmt(Connection& c, const std::string& sql) : db_(c.db), stmt_(c.prepare(sql)) {}
    // A query left on a row holds its read snapshot open, which would keep a checkpoint from
    // finishing while the connection lies idle in the pool. Clearing the bindings frees the copied
    // texts, and a parameter forgotten at the next use is NULL instead of an old value.
    ~Stmt() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // Parameters count from 1 (?1 is 1), while the columns read below count from 0.
    Stmt& bind(int i, std::int64_t v) {
        check(sqlite3_bind_int64(stmt_, i, v));
        return *this;
    }
    Stmt& bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the text at once, so a temporary string may be bound
        // and be gone before step().
        check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // true: a row is there to read.
    [[nodiscard]] bool step() {
        // An error is thrown, so false means just one thing: the statement has finished.
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc == SQLITE_DONE) {
            return false;
        }
        raise(db_, sqlite3_extended_errcode(db_), "step");
    }
    // Steps to the end and drops the rows. A statement with RETURNING needs this after its row has
    // been read, because SQLite refuses a COMMIT while a writing statement is unfinished.
    void run() {
        while (step()) {
        }
    }
    // A NULL column reads as 0; a query that must tell the two apart has to do so in its SQL.
    [[nodiscard]] std::int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
    [[nodiscard]] std::string text(int col) const {
        // The text is asked for before its length, so that the length is that of the converted
        // text. The pointer dies at the next step or reset, hence the copy; NULL becomes an empty
        // string.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        return p != nullptr ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
                            : std::string();
    }

private:
    void check(int rc) const {
        if (rc != SQLITE_OK) {
            raise(db_, rc, "bind");
        }
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

void exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // Copied before the free below, since the message belongs to SQLite's allocator.
        std::string text = message != nullptr ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        // Any code but kFailed asks write() to close the writer, so a database still busy at BEGIN
        // or COMMIT leads to a new connection as well.
        throw Fault{codeOf(sqlite3_extended_errcode(db)), fmt::format("sqlite: {}", text),
                    codeOf(sqlite3_extended_errcode(db)) != std::string(Store::kFailed)};
    }
}

// A transaction that rolls back unless committed.
class Transaction {
public:
    // Writers pass BEGIN IMMEDIATE, which takes the write lock at once: what they read first still
    // holds when they write. Readers pass BEGIN, which fixes one snapshot at their first query. If
    // this throws, no transaction is open and the destructor does not run.
    Transaction(sqlite3* db, const char* begin) : db_(db) { exec(db, begin); }
    // Readers end here too, as they have nothing to commit. The result of ROLLBACK is ignored: a
    // destructor must not throw, and after some errors, such as a full disk, SQLite may have
    // rolled back by itself.
    ~Transaction() {
        if (open_) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // open_ is cleared after COMMIT has succeeded, so a commit that fails is still rolled back by
    // the destructor.
    void commit() {
        exec(db_, "COMMIT");
        open_ = false;
    }

private:
    sqlite3* db_;
    bool open_ = true;
};

// One number from a query on (board, a, b[, level]).
std::int64_t sumOf(Connection& c, const std::string& sql, const std::string& board, std::int64_t a,
                   std::int64_t b, std::optional<int> level = std::nullopt) {
    Stmt s(c, sql);
    s.bind(1, board).bind(2, a).bind(3, b);
    // The query on board_entries has no ?4, and SQLite reports an error when a parameter is bound
    // that the SQL does not have.
    if (level) {
        s.bind(4, *level);
    }
    return s.step() ? s.integer(0) : 0;
}

// Adds up one row per distinct score instead of counting entries. SUM over no rows is NULL, which
// COALESCE turns into 0 for a board nobody is on.
std::int64_t boardSize(Connection& c, const std::string& board) {
    Stmt s(c, "SELECT COALESCE(SUM(players), 0) FROM board_scores WHERE board = ?1");
    s.bind(1, board);
    return s.step() ? s.integer(0) : 0;
}

// 1 + the entries before `key`, through the rank index.
std::int64_t rankOf(Connection& c, const std::string& board, std::int64_t key) {
    // Smaller keys stand higher on a board, and a better score gives a smaller key. The count
    // narrows in four steps: better scores, coarse blocks of the same score, fine blocks of the
    // same coarse block, then single entries. With 40 players on better scores, 12 in earlier
    // coarse blocks, 5 in earlier fine ones and 3 entries before the key in its own fine block,
    // the rank is 40 + 12 + 5 + 3 + 1 = 61. The reads need one transaction to fit together.
    std::int64_t before = 0;
    {
        Stmt above(c, "SELECT COALESCE(SUM(players), 0) FROM board_scores WHERE board = ?1 AND score > ?2");
        above.bind(1, board).bind(2, Store::scoreOfKey(key));
        before += above.step() ? above.integer(0) : 0;
    }
    static const std::string blocks = "SELECT COALESCE(SUM(players), 0) FROM board_blocks WHERE board = ?1 "
                                      "AND level = ?4 AND block >= ?2 AND block < ?3";
    // The blocks of my score before mine, then the finer ones of my block.
    before +=
        sumOf(c, blocks, board, (key >> Store::kScoreShift) << (Store::kScoreShift - Store::kCoarseShift),
              key >> Store::kCoarseShift, 1);
    // Shifting down and up again gives the number of the first fine block in the key's coarse
    // block. Were the two shifts 8 bits apart, coarse block 5 would begin at fine block 5 << 8 =
    // 1280. The upper bound is the key's own fine block, left out here because its entries are
    // counted singly below.
    before +=
        sumOf(c, blocks, board, (key >> Store::kCoarseShift) << (Store::kCoarseShift - Store::kFineShift),
              key >> Store::kFineShift, 2);
    // Clearing the low bits gives the first key of the fine block, so this reads the entries of at
    // most one block. The key itself is outside the range and need not be on the board.
    before +=
        sumOf(c, "SELECT COUNT(*) FROM board_entries WHERE board = ?1 AND sort_key >= ?2 AND sort_key < ?3",
              board, (key >> Store::kFineShift) << Store::kFineShift, key);
    return before + 1;
}

// The sort key of the entry at 0-based place `offset`, or none past the end.
std::optional<std::int64_t> keyAt(Connection& c, const std::string& board, std::int64_t offset) {
    // A place before the first entry is answered like one past the end.
    if (offset < 0) {
        return std::nullopt;
    }
    // The entries still to be skipped. The walk is rankOf() backwards: at each level whole buckets
    // are passed over and their counts taken off. With 40 and 20 players on the two best scores,
    // offset 50 passes the first, leaves 10, and stops at the second since 10 < 20.
    std::int64_t rest = offset;
    std::optional<std::int32_t> score;
    {
        Stmt s(c, "SELECT score, players FROM board_scores WHERE board = ?1 ORDER BY score DESC");
        s.bind(1, board);
        while (s.step()) {
            // Places count from 0, so a rest equal to the count is the first entry of the next
            // bucket, not the last of this one.
            if (rest < s.integer(1)) {
                score = static_cast<std::int32_t>(s.integer(0));
                break;
            }
            rest -= s.integer(1);
        }
    }
    if (!score) {
        return std::nullopt;
    }
    // Finds the block in [from, to) that holds entry number `rest`, and lowers the shared `rest`
    // to the place inside that block. None means the blocks together count no more than `rest`
    // entries.
    auto descend = [&](std::int64_t from, std::int64_t to, int level) -> std::optional<std::int64_t> {
        Stmt s(c, "SELECT block, players FROM board_blocks WHERE board = ?1 AND level = ?4 AND block >= ?2 "
                  "AND block < ?3 ORDER BY block");
        s.bind(1, board).bind(2, from).bind(3, to).bind(4, level);
        while (s.step()) {
            if (rest < s.integer(1)) {
                return s.integer(0);
            }
            rest -= s.integer(1);
        }
        return std::nullopt;
    };
    // The key bits above kScoreShift are shared by the entries of one score, so shifting this
    // prefix up to the next level gives the range of blocks below it.
    const std::int64_t scoreBlock = Store::firstKeyOf(*score) >> Store::kScoreShift;
    constexpr int coarseBits = Store::kScoreShift - Store::kCoarseShift;
    constexpr int fineBits = Store::kCoarseShift - Store::kFineShift;
    const auto coarse = descend(scoreBlock << coarseBits, (scoreBlock + 1) << coarseBits, 1);
    if (!coarse) {
        // The score's count promised an entry that its blocks do not have. The levels must be read
        // in one transaction, or a write in between could lead here; a stored mismatch becomes an
        // error instead of a wrong page.
        throw Fault{Store::kFailed, "sqlite: the rank index disagrees with the board's counts"};
    }
    const auto fine = descend(*coarse << fineBits, (*coarse + 1) << fineBits, 2);
    if (!fine) {
        throw Fault{Store::kFailed, "sqlite: the rank index disagrees with its own levels"};
    }
    // `rest` is below the fine block's count by now, so OFFSET steps over less than one block and
    // needs no upper bound on the key.
    Stmt e(c, "SELECT sort_key FROM board_entries WHERE board = ?1 AND sort_key >= ?2 ORDER BY sort_key "
              "LIMIT 1 OFFSET ?3");
    e.bind(1, board).bind(2, *fine << Store::kFineShift).bind(3, rest);
    if (!e.step()) {
        throw Fault{Store::kFailed, "sqlite: the rank index counts an entry that is not there"};
    }
    return e.integer(0);
}

// The player's place on one board, or none without an entry. Rank and size come from separate
// queries, so the caller holds a transaction. newBest is left alone here; enter() sets it.
std::optional<Store::Standing> standingOf(Connection& c, const std::string& board,
                                          const std::string& playerId) {
    Stmt s(c, "SELECT score, sort_key, run_id FROM board_entries WHERE board = ?1 AND player_id = ?2");
    s.bind(1, board).bind(2, playerId);
    if (!s.step()) {
        return std::nullopt;
    }
    Store::Standing standing;
    standing.board = board;
    standing.best = static_cast<std::int32_t>(s.integer(0));
    standing.bestRunId = s.text(2);
    standing.rank = rankOf(c, board, s.integer(1));
    standing.of = boardSize(c, board);
    return standing;
}

// readEntries() reads these columns by position, so the two change together. The text ends in a
// space for the WHERE that callers add. The name comes from the players table, so a new name shows
// on old entries at once.
const std::string kEntryColumns =
    "SELECT e.player_id, p.name, e.score, e.run_id, e.achieved_ms, e.sort_key FROM board_entries e "
    "JOIN players p ON p.id = e.player_id ";

// Entries in board order from the query's rows, ranked from `firstRank`.
std::vector<Store::Entry> readEntries(Stmt& s, std::int64_t firstRank) {
    // Rows must come in board order for the ranks to be right. Callers that do not know the first
    // rank yet, or read backwards, pass 0 and fill the ranks in afterwards.
    std::vector<Store::Entry> entries;
    while (s.step()) {
        Store::Entry e;
        // The size before the push is the row's place in the result, so the first row gets
        // firstRank itself.
        e.rank = firstRank + static_cast<std::int64_t>(entries.size());
        e.playerId = s.text(0);
        e.name = s.text(1);
        e.score = static_cast<std::int32_t>(s.integer(2));
        e.runId = s.text(3);
        e.achievedMs = s.integer(4);
        e.key = s.integer(5);
        entries.push_back(std::move(e));
    }
    return entries;
}

// Moves one entry of a board from `from` (none: a new entry) to `to` (none:
// the entry goes) in the counts of every level.
void recount(Connection& c, const std::string& board, std::optional<std::int64_t> from,
             std::optional<std::int64_t> to) {
    // Must run in the same transaction as the change to board_entries, or ranks and pages go wrong
    // from then on. Level 0 counts by score, the other levels by block of keys.
    for (const auto& [level, bucket, d] : Store::indexDeltas(from, to)) {
        if (level == 0) {
            // The first entry in a bucket makes its row; later ones add their delta to the count
            // that is there.
            Stmt up(c, "INSERT INTO board_scores (board, score, players) VALUES (?1, ?2, ?3) "
                       "ON CONFLICT (board, score) DO UPDATE SET players = players + excluded.players");
            up.bind(1, board).bind(2, bucket).bind(3, d).run();
            // A bucket that has become empty loses its row, so the walks over scores and blocks do
            // not step through buckets without players.
            if (d < 0) {
                Stmt clean(c, "DELETE FROM board_scores WHERE board = ?1 AND score = ?2 AND players <= 0");
                clean.bind(1, board).bind(2, bucket).run();
            }
        } else {
            Stmt up(c,
                    "INSERT INTO board_blocks (board, level, block, players) VALUES (?1, ?2, ?3, ?4) "
                    "ON CONFLICT (board, level, block) DO UPDATE SET players = players + excluded.players");
            up.bind(1, board).bind(2, level).bind(3, bucket).bind(4, d).run();
            if (d < 0) {
                Stmt clean(c, "DELETE FROM board_blocks WHERE board = ?1 AND level = ?2 AND block = ?3 "
                              "AND players <= 0");
                clean.bind(1, board).bind(2, level).bind(3, bucket).run();
            }
        }
    }
}

// Makes the run the player's entry on `board` if it beats the one there.
Store::Standing enter(Connection& c, const std::string& board, const Store::NewRun& run, std::int64_t key) {
    // The board holds one entry per player. The writes belong to the caller's transaction: the
    // entry, its counts and the run itself are kept or lost together.
    Stmt entry(c, "SELECT score, sort_key FROM board_entries WHERE board = ?1 AND player_id = ?2");
    entry.bind(1, board).bind(2, run.playerId);
    bool newBest = false;
    if (!entry.step()) {
        Stmt add(c, "INSERT INTO board_entries (board, player_id, score, sort_key, run_id, achieved_ms) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        // The entry carries the time the run was accepted, not the time of this write.
        add.bind(1, board).bind(2, run.playerId).bind(3, run.score).bind(4, key).bind(5, run.id);
        add.bind(6, run.acceptedMs).run();
        recount(c, board, std::nullopt, key);
        newBest = true;
    } else if (const auto old = static_cast<std::int32_t>(entry.integer(0)); run.score > old) {
        // Taken before the update, because recount() needs the old key to lower the counts the
        // entry leaves. The comparison above is strict: with 500 on the board another 500 changes
        // nothing and the earlier run keeps its place, while 501 replaces it.
        const std::int64_t oldKey = entry.integer(1);
        Stmt up(c, "UPDATE board_entries SET score = ?3, sort_key = ?4, run_id = ?5, achieved_ms = ?6 "
                   "WHERE board = ?1 AND player_id = ?2");
        up.bind(1, board).bind(2, run.playerId).bind(3, run.score).bind(4, key).bind(5, run.id);
        up.bind(6, run.acceptedMs).run();
        recount(c, board, oldKey, key);
        newBest = true;
    }
    // Read after recount(), so the rank and the size already take this entry into account. A run
    // that beat nothing gets the standing of the older, better one.
    auto standing = standingOf(c, board, run.playerId);
    if (!standing) {
        throw Fault{Store::kFailed, "sqlite: an entry just written is gone"};
    }
    standing->newBest = newBest;
    return *standing;
}

// The run already on `board` with this fingerprint, as a submission's answer.
std::optional<Store::ReviewedResult> reviewedExisting(Connection& c, const std::string& board,
                                                      const std::string& fingerprint,
                                                      const std::string& playerId) {
    // Fingerprints are unique per board, so there is at most one row to find, and it may be
    // another player's.
    Stmt s(c, "SELECT id, player_id, score, status FROM runs WHERE board = ?1 AND fingerprint = ?2");
    s.bind(1, board).bind(2, fingerprint);
    if (!s.step()) {
        return std::nullopt;
    }
    auto r = Store::earlierRunAnswer(s.text(0), static_cast<std::int32_t>(s.integer(2)), s.text(3),
                                     s.text(1) == playerId);
    // A standing is given when the answer is the player's own earlier run and it is not held. The
    // player may have no entry even so, and then the answer goes without one.
    if (r.kind == Store::ReviewedResult::Kind::repeated && !r.held) {
        if (auto standing = standingOf(c, board, playerId)) {
            r.submit.standing = *standing;
        }
    }
    return r;
}

// Declared early because openConnection() installs it on the writer; its body calls back into the
// store and comes further down.
int onWal(void* store, sqlite3*, const char*, int frames);

} // namespace

// Lends one pooled connection for a scope. Declare it before the Stmts and Transactions that use
// it: they are then destroyed first, so the connection is reset and out of its transaction before
// another thread can get it.
class SqliteStore::Reader {
public:
    Reader(SqliteStore& store, std::unique_ptr<Connection> c) : store_(store), c_(std::move(c)) {}
    // A Reader that was moved from holds no connection and has nothing to return, so a connection
    // goes back once.
    ~Reader() {
        if (c_) {
            store_.giveBack(std::move(c_));
        }
    }
    Reader(Reader&& other) noexcept : store_(other.store_), c_(std::move(other.c_)) {}
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    Reader& operator=(Reader&&) = delete;
    [[nodiscard]] Connection& c() const { return *c_; }
    [[nodiscard]] sqlite3* db() const { return c_->db; }

private:
    SqliteStore& store_;
    std::unique_ptr<Connection> c_;
};

// At least one reader is allowed, since borrowReader() would wait for ever with none. process_ is
// drawn anew for each store object and names its row among the heartbeats.
SqliteStore::SqliteStore(const std::string& path, std::size_t readers)
    : path_(path), maxReaders_(std::max<std::size_t>(1, readers)), process_(Crypto::randomId()) {
    // SQLite's memory statistics take one global lock on every allocation,
    // which serialises the reader connections (20 times fewer pages a second
    // at 16 threads). It can only be turned off before SQLite starts; if it
    // has started already, the call is refused and nothing changes.
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    // The constructor has no Result to return, so a Fault leaves it as the Store::Error that
    // callers know.
    try {
        migrate();
    } catch (const Fault& f) {
        throw Store::Error(f.message);
    }
    // Started last: the file exists and has its tables by now, which the thread relies on as its
    // connection does not create the file. A throw with the thread already running would end the
    // process, because a joinable std::thread may not be destroyed.
    checkpointer_ = std::thread([this] { checkpointLoop(); });
}

SqliteStore::~SqliteStore() {
    {
        // Set under the mutex, so the loop cannot miss it between testing the flag and going to
        // sleep. A checkpoint that is under way is finished before the join returns.
        std::lock_guard lock(checkpointMutex_);
        stopping_ = true;
    }
    checkpointWanted_.notify_all();
    if (checkpointer_.joinable()) {
        checkpointer_.join();
    }
}

// Brings the file's schema up to the newest one this program knows, and refuses a file that is
// ahead of it.
void SqliteStore::migrate() {
    // Takes the last entry for the newest, so the list must be in ascending order.
    const int known = Migrations::sqlite().empty() ? 0 : Migrations::sqlite().back().version;
    // writer() may be called only with this lock held.
    std::lock_guard lock(writeMutex_);
    Connection& c = writer();
    // Read first: a database already at this version needs no write to open.
    int newest = 0;
    {
        // A new file has no such table, and a query that names a missing table fails when it is
        // prepared, so its existence is looked up first.
        Stmt has(c, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'schema_migrations'");
        if (has.step() && has.integer(0) > 0) {
            Stmt version(c, "SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
            newest = version.step() ? static_cast<int>(version.integer(0)) : 0;
        }
    }
    if (newest > known) {
        throw Fault{kFailed, fmt::format("sqlite: {} is at schema version {}, newer than this server's {}",
                                         path_, newest, known)};
    }
    if (newest == known) {
        return;
    }
    exec(c.db, "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT "
               "NULL, applied_ms INTEGER NOT NULL)");
    // One transaction per migration: when the third of five fails, the first two stay and the next
    // start goes on from there. Whether a version is applied is asked again under the write lock,
    // since another process opening the same file may have done it meanwhile.
    for (const auto& m : Migrations::sqlite()) {
        Transaction t(c.db, "BEGIN IMMEDIATE");
        Stmt has(c, "SELECT 1 FROM schema_migrations WHERE version = ?1");
        has.bind(1, m.version);
        if (has.step()) {
            // The transaction has written nothing yet and rolls back on leaving the loop's body.
            continue;
        }
        exec(c.db, std::string(m.sql).c_str());
        // The mark is in the same transaction as the change, so a crash cannot leave a schema
        // change without its version or a version without its change.
        Stmt mark(c, "INSERT INTO schema_migrations (version, name, applied_ms) VALUES (?1, ?2, ?3)");
        mark.bind(1, m.version).bind(2, std::string(m.name)).bind(3, wallMs()).run();
        t.commit();
    }
}

std::unique_ptr<SqliteStore::Connection> SqliteStore::openConnection(bool writer) const {
    auto c = std::make_unique<Connection>();
    // Without SQLite's own mutex a connection may be used by one thread at a time: writeMutex_
    // sees to that for the writer, the pool for the readers, and the checkpointer has its own.
    // Only the writer may create the file, so a wrong path does not give a reader an empty
    // database.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (writer ? SQLITE_OPEN_CREATE : 0);
    // SQLite usually hands out a connection even when opening fails. raise() reads the message
    // from it, then the unique_ptr closes it as the exception passes.
    if (const int rc = sqlite3_open_v2(path_.c_str(), &c->db, flags, nullptr); rc != SQLITE_OK) {
        raise(c->db, rc, fmt::format("cannot open {}", path_));
    }
    // Wait up to 5 seconds for a lock that another connection or process holds before reporting
    // the database as busy.
    sqlite3_busy_timeout(c->db, 5000);
    sqlite3_extended_result_codes(c->db, 1);
    // Reading the header here turns a file that is no database into an error now.
    exec(c->db, "PRAGMA foreign_keys = ON");
    // After a checkpoint the WAL is cut back to this (bytes).
    exec(c->db, "PRAGMA journal_size_limit = 4194304");
    if (writer) {
        // SQLite does not fail when it cannot change the mode; it answers with the mode in force,
        // so the answer has to be read.
        Stmt mode(*c, "PRAGMA journal_mode = WAL");
        if (!mode.step() || mode.text(0) != "wal") {
            throw Fault{kFailed, fmt::format("sqlite: {} cannot be put in WAL mode", path_)};
        }
        // With FULL the WAL is synced at each commit, so a run that was answered as stored
        // survives a loss of power. Batching runs keeps that cost down.
        exec(c->db, "PRAGMA synchronous = FULL");
        // The checkpointer thread checkpoints; commits never pay for it.
        exec(c->db, "PRAGMA wal_autocheckpoint = 0");
        sqlite3_wal_hook(c->db, onWal, const_cast<SqliteStore*>(this));
        if (sqlite3_db_readonly(c->db, "main") == 1) {
            // Opened, but the file takes no writes: reads still work elsewhere.
            throw Fault{kReadOnly, fmt::format("sqlite: {} cannot be written", path_), true};
        }
    } else {
        // Pooled connections are opened for reading and writing, so this is what makes a stray
        // write through one of them fail.
        exec(c->db, "PRAGMA query_only = ON");
    }
    return c;
}

// Opens the writer on first use and again after write() has closed it. Hold writeMutex_. If
// opening throws, writer_ stays empty and the next call tries again.
SqliteStore::Connection& SqliteStore::writer() {
    if (!writer_) {
        writer_ = openConnection(true);
    }
    return *writer_;
}

template <class F>
auto SqliteStore::write(F&& work) -> Result<decltype(work(std::declval<Connection&>()))> {
    // Held until the work is done, so the writes of this process follow one another and never
    // compete for SQLite's own lock. The work opens and commits its own transaction.
    std::lock_guard lock(writeMutex_);
    return guarded([&] {
        try {
            return work(writer());
        } catch (const Fault& f) {
            // The work's Stmts and Transaction are already unwound here, so nothing points into
            // the connection that is about to be closed.
            if (f.closesWriter) {
                // Opened again on the next write: the disk may take it by then.
                writer_.reset();
            }
            // Passed on so that guarded() can turn it into the caller's error.
            throw;
        }
    });
}

// Gives an idle connection, opens a new one below the limit, or waits without a time limit. A
// thread that holds a Reader must not ask for a second one: with one reader allowed it would wait
// for itself.
SqliteStore::Reader SqliteStore::borrowReader() {
    std::unique_lock lock(readersMutex_);
    for (;;) {
        // The connection returned last goes out first, as its page cache is the most likely to be
        // of use.
        if (!idleReaders_.empty()) {
            auto c = std::move(idleReaders_.back());
            idleReaders_.pop_back();
            return Reader(*this, std::move(c));
        }
        if (openReaders_ < maxReaders_) {
            // The place is counted before the lock is released, so threads that open connections
            // at the same time cannot pass the limit, and a slow open does not hold up those that
            // return or take one.
            ++openReaders_;
            lock.unlock();
            try {
                return Reader(*this, openConnection(false));
            } catch (...) {
                // The place is given up again and one waiting thread is woken, which would
                // otherwise sleep on although it may now open a connection itself.
                lock.lock();
                --openReaders_;
                readerFree_.notify_one();
                throw;
            }
        }
        // After waking, the loop looks again: another thread may have taken the connection first.
        readerFree_.wait(lock);
    }
}

// Called by Reader's destructor. openReaders_ stays as it is because it counts open connections,
// idle and lent alike; the prepared statements stay with the connection.
void SqliteStore::giveBack(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(readersMutex_);
    idleReaders_.push_back(std::move(connection));
    readerFree_.notify_one();
}

// False means that a unique value of the new row, the id for example, is taken already; nothing is
// written then. Other failures are errors.
Result<bool> SqliteStore::createPlayer(const std::string& id, const std::string& name,
                                       const std::string& tokenHash, std::int64_t createdMs) {
    return write([&](Connection& c) {
        Transaction t(c.db, "BEGIN IMMEDIATE");
        Stmt s(c, "INSERT INTO players (id, name, token_hash, created_ms) VALUES (?1, ?2, ?3, ?4) "
                  "ON CONFLICT DO NOTHING RETURNING id");
        s.bind(1, id).bind(2, name).bind(3, tokenHash).bind(4, createdMs);
        const bool made = s.step();
        // The returned row leaves the INSERT unfinished, and COMMIT would be refused, so it is
        // stepped to its end first.
        s.run();
        t.commit();
        return made;
    });
}

Result<std::optional<Store::Player>> SqliteStore::playerByTokenHash(const std::string& tokenHash) {
    return guarded([&]() -> std::optional<Player> {
        // One SELECT reads one snapshot by itself, so single queries like this take a reader
        // without opening a transaction.
        Reader r = borrowReader();
        Stmt s(r.c(), "SELECT id, name FROM players WHERE token_hash = ?1");
        s.bind(1, tokenHash);
        if (!s.step()) {
            return std::nullopt;
        }
        return Player{s.text(0), s.text(1)};
    });
}

Result<bool> SqliteStore::renamePlayer(const std::string& id, const std::string& name) {
    return write([&](Connection& c) {
        Transaction t(c.db, "BEGIN IMMEDIATE");
        Stmt s(c, "UPDATE players SET name = ?2 WHERE id = ?1");
        s.bind(1, id).bind(2, name).run();
        // SQLite counts the rows the UPDATE matched, even when the name was the same before, so
        // false means that there is no such player.
        const bool changed = sqlite3_changes(c.db) > 0;
        t.commit();
        return changed;
    });
}

namespace {

// One run's writes inside the caller's transaction: its ticket spent, the
// run stored, and (listed) its entries.
Store::ReviewedResult storeReviewed(Connection& c, const Store::ReviewedRun& reviewed) {
    // The steps are ordered so that the early returns for a spent ticket and for a run already
    // there leave the transaction without writes of this run; in a batch the other runs are
    // committed all the same.
    const Store::NewRun& run = reviewed.run;
    Store::ReviewedResult result;
    // An empty ticket means a run sent without one, which skips both the check and the spending.
    if (!reviewed.ticket.empty()) {
        // A ticket that is not in the table is treated like a spent one. run_id is NULL until a
        // run has spent it, and COALESCE makes that an empty text.
        Stmt ticket(c,
                    "SELECT spent_ms IS NOT NULL, COALESCE(run_id, '') FROM run_tickets WHERE ticket = ?1");
        ticket.bind(1, reviewed.ticket);
        const bool known = ticket.step();
        if (!known || ticket.integer(0) != 0) {
            // Spent by this very run (a retry after a lost answer): its first answer.
            if (known && !ticket.text(1).empty()) {
                // All three conditions are needed. The fingerprint finds a run that plays the
                // same, `repeated` says that it is this player's, and the id says that it was this
                // ticket that paid for it. The same player's equal run under another ticket does
                // not count as a retry.
                if (auto earlier = reviewedExisting(c, run.board, run.fingerprint, run.playerId);
                    earlier && earlier->kind == Store::ReviewedResult::Kind::repeated &&
                    earlier->submit.runId == ticket.text(1)) {
                    return *earlier;
                }
            }
            result.kind = Store::ReviewedResult::Kind::ticketSpent;
            return result; // nothing written
        }
    }
    // seq orders the runs and becomes part of the sort key below. An empty ticket is stored as
    // NULL. A fingerprint already on the board makes the INSERT do nothing and return no row.
    Stmt insert(c, "INSERT INTO runs (id, board, player_id, score, steps, fingerprint, record, "
                   "accepted_ms, status, ticket, review) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                   "NULLIF(?10, ''), ?11) ON CONFLICT (board, fingerprint) DO NOTHING RETURNING seq");
    insert.bind(1, run.id).bind(2, run.board).bind(3, run.playerId).bind(4, run.score).bind(5, run.steps);
    insert.bind(6, run.fingerprint).bind(7, run.record).bind(8, run.acceptedMs);
    insert.bind(9, std::string(reviewed.held ? "held" : "listed"))
        .bind(10, reviewed.ticket)
        .bind(11, reviewed.review);
    // The run was there before, perhaps from an earlier place in the same batch. The ticket has
    // not been touched yet, so a duplicate leaves it open.
    if (!insert.step()) {
        auto earlier = reviewedExisting(c, run.board, run.fingerprint, run.playerId);
        if (!earlier) {
            throw Fault{Store::kFailed, "sqlite: a run conflicted with none"};
        }
        return *earlier; // nothing written
    }
    // Read before run() steps past the returned row.
    const std::int64_t seq = insert.integer(0);
    insert.run();
    if (!reviewed.ticket.empty()) {
        // Spent in the transaction that stores the run, so no crash can separate the two. The
        // run's id is noted for the retry check above.
        Stmt spend(c, "UPDATE run_tickets SET spent_ms = ?2, outcome = ?3, run_id = ?4 WHERE ticket = ?1");
        spend.bind(1, reviewed.ticket).bind(2, run.acceptedMs);
        spend.bind(3, std::string(reviewed.held ? "held" : "listed")).bind(4, run.id).run();
    }
    result.held = reviewed.held;
    result.submit.runId = run.id;
    result.submit.score = run.score;
    if (reviewed.held) {
        return result; // on no board until a moderator approves it
    }
    // At equal scores the run with the smaller seq gets the smaller key and stands higher, so the
    // first to reach a score keeps its place.
    const std::int64_t key = Store::sortKey(run.score, seq);
    result.submit.standing = enter(c, run.board, run, key);
    result.submit.newBest = result.submit.standing.newBest;
    // The same key is used on the other boards, so two runs stand in the same order wherever both
    // appear.
    for (const auto& board : run.alsoOn) {
        result.submit.alsoOn.push_back(enter(c, board, run, key));
    }
    return result;
}

} // namespace

// Lives on the stack of the thread that submitted the run; batch_ holds a pointer to it. That
// holds because submitReviewedRun() returns normally only after the result is filled in.
struct SqliteStore::PendingRun {
    const ReviewedRun* run;
    std::optional<Result<ReviewedResult>> result;
};

Result<Store::ReviewedResult> SqliteStore::submitReviewedRun(const ReviewedRun& reviewed) {
    const NewRun& run = reviewed.run;
    // A score out of range is a mistake of the calling code and is thrown. It is tested before the
    // run joins a batch, so it cannot spoil the runs of others.
    if (run.score < 0 || run.score > kMaxScore) {
        throw std::invalid_argument(fmt::format("score {} is outside 0..{}", run.score, kMaxScore));
    }
    // Group commit: runs that come while another batch is being written wait
    // and go in the next one, one transaction and one sync for all, so the
    // disk's syncs a second do not bound the runs a second. Every caller
    // gets its answer after the commit that holds its run.
    PendingRun mine{&reviewed, std::nullopt};
    std::unique_lock lock(batchMutex_);
    batch_.push_back(&mine);
    while (!mine.result) {
        // One thread at a time leads and commits for the rest. Say A leads with its own run while
        // B, C and D queue up behind it. When A is done, one of them, perhaps C, leads next and
        // commits all three; B and D find their results set on waking.
        if (leading_) {
            batchDone_.wait(lock);
            continue;
        }
        leading_ = true;
        std::vector<PendingRun*> work;
        // The swap leaves batch_ empty for the runs that arrive during the commit. The leader's
        // own run is in the work it took, since a run without a result is still queued when nobody
        // leads, so leading once is enough.
        work.swap(batch_);
        // Released during the commit, or no other run could join the next batch while the disk is
        // busy.
        lock.unlock();
        commitBatch(work);
        lock.lock();
        leading_ = false;
        // Wakes all of them: several may have their results, and one of those left has to lead the
        // next batch.
        batchDone_.notify_all();
    }
    return std::move(*mine.result);
}

void SqliteStore::commitBatch(const std::vector<PendingRun*>& work) {
    // The answers are collected beside the runs and handed out after the commit. If it fails, none
    // of the waiting callers has been told that its run is stored.
    auto all = write([&](Connection& c) {
        Transaction t(c.db, "BEGIN IMMEDIATE");
        std::vector<ReviewedResult> results;
        results.reserve(work.size());
        // In order of arrival. A later run sees what an earlier one wrote, so two equal runs in
        // one batch end as one stored run and one duplicate.
        for (const PendingRun* p : work) {
            results.push_back(storeReviewed(c, *p->run));
        }
        t.commit();
        return results;
    });
    if (all) {
        for (std::size_t i = 0; i < work.size(); ++i) {
            work[i]->result = std::move((*all)[i]);
        }
        return;
    }
    // With a single run it is clear whose error it is, and writing it a second time would gain
    // nothing.
    if (work.size() == 1) {
        work[0]->result = fail(std::move(all).error());
        return;
    }
    // One run's fault must not fail the others: each on its own.
    for (PendingRun* p : work) {
        // The failed batch was rolled back as a whole, so starting over stores nothing twice. If
        // the fault was the disk's, each run gets an error of its own.
        p->result = write([&](Connection& c) {
            Transaction t(c.db, "BEGIN IMMEDIATE");
            ReviewedResult r = storeReviewed(c, *p->run);
            t.commit();
            return r;
        });
    }
}

Result<std::optional<Store::ReviewedResult>> SqliteStore::findReviewedRun(const std::string& board,
                                                                          const std::string& fingerprint,
                                                                          const std::string& playerId) {
    return guarded([&] {
        Reader r = borrowReader();
        // The run and its standing are read by several queries, and the transaction gives them one
        // snapshot.
        Transaction t(r.db(), "BEGIN");
        return reviewedExisting(r.c(), board, fingerprint, playerId);
    });
}

Result<Store::Page> SqliteStore::top(const std::string& board, std::int64_t limit, std::int64_t offset) {
    return guarded([&] {
        Reader r = borrowReader();
        Transaction t(r.db(), "BEGIN");
        Page page;
        // Set before the checks, so an empty page still tells how many entries the board has.
        page.of = boardSize(r.c(), board);
        if (limit <= 0 || offset < 0 || offset >= page.of) {
            return page;
        }
        // The offset is turned into a key through the counts, so a page far down costs about as
        // much as the first one, where OFFSET on the entries would walk over all those before it.
        const auto key = keyAt(r.c(), board, offset);
        if (!key) {
            return page;
        }
        static const std::string sql =
            kEntryColumns + "WHERE e.board = ?1 AND e.sort_key >= ?2 ORDER BY e.sort_key LIMIT ?3";
        Stmt s(r.c(), sql);
        s.bind(1, board).bind(2, *key).bind(3, limit);
        // Offsets count from 0 and ranks from 1: offset 20 starts at rank 21.
        page.entries = readEntries(s, offset + 1);
        return page;
    });
}

// Pages by key instead of by place: entries that join above the reader do not shift the next page.
// The key need not be on the board any more; the page starts with the first entry behind it.
Result<Store::Page> SqliteStore::after(const std::string& board, std::int64_t key, std::int64_t limit) {
    return guarded([&] {
        Reader r = borrowReader();
        Transaction t(r.db(), "BEGIN");
        Page page;
        page.of = boardSize(r.c(), board);
        if (limit <= 0) {
            return page;
        }
        static const std::string sql =
            kEntryColumns + "WHERE e.board = ?1 AND e.sort_key > ?2 ORDER BY e.sort_key LIMIT ?3";
        Stmt s(r.c(), sql);
        s.bind(1, board).bind(2, key).bind(3, limit);
        // The ranks are not known yet. One look-up for the first entry is enough, as the others
        // follow it without gaps in the same snapshot.
        page.entries = readEntries(s, 0);
        if (!page.entries.empty()) {
            const std::int64_t first = rankOf(r.c(), board, page.entries.front().key);
            for (std::size_t i = 0; i < page.entries.size(); ++i) {
                page.entries[i].rank = first + static_cast<std::int64_t>(i);
            }
        }
        return page;
    });
}

Result<std::optional<Store::Page>> SqliteStore::around(const std::string& board, const std::string& playerId,
                                                       std::int64_t n) {
    return guarded([&]() -> std::optional<Page> {
        Reader r = borrowReader();
        Connection& c = r.c();
        Transaction t(r.db(), "BEGIN");
        Stmt mine(c, "SELECT sort_key FROM board_entries WHERE board = ?1 AND player_id = ?2");
        mine.bind(1, board).bind(2, playerId);
        if (!mine.step()) {
            return std::nullopt;
        }
        const std::int64_t key = mine.integer(0);
        const std::int64_t rank = rankOf(c, board, key);
        // A negative number asks for no neighbours, which gives the player's entry alone.
        n = std::max<std::int64_t>(0, n);

        Page page;
        page.of = boardSize(c, board);
        // Descending order with a limit picks the n entries nearest above the player. They come
        // nearest first and are turned round below.
        static const std::string aboveSql =
            kEntryColumns + "WHERE e.board = ?1 AND e.sort_key < ?2 ORDER BY e.sort_key DESC LIMIT ?3";
        Stmt above(c, aboveSql);
        above.bind(1, board).bind(2, key).bind(3, n);
        auto before = readEntries(above, 0);
        std::reverse(before.begin(), before.end());
        // Counted back from the player by what was found: at rank 10 with 3 above they are 7, 8
        // and 9; at rank 2 there is just one above, and it gets 1.
        const auto firstRank = rank - static_cast<std::int64_t>(before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            before[i].rank = firstRank + static_cast<std::int64_t>(i);
        }
        static const std::string belowSql =
            kEntryColumns + "WHERE e.board = ?1 AND e.sort_key >= ?2 ORDER BY e.sort_key LIMIT ?3";
        Stmt below(c, belowSql);
        // The range begins with the player's own entry, hence one more than n.
        below.bind(1, board).bind(2, key).bind(3, n + 1);
        auto afterMe = readEntries(below, rank);
        page.entries = std::move(before);
        page.entries.insert(page.entries.end(), afterMe.begin(), afterMe.end());
        return page;
    });
}

Result<Store::Page> SqliteStore::entriesOf(const std::string& board,
                                           const std::vector<std::string>& playerIds) {
    return guarded([&] {
        Reader r = borrowReader();
        Connection& c = r.c();
        Transaction t(r.db(), "BEGIN");
        Page page;
        page.of = boardSize(c, board);
        static const std::string sql = kEntryColumns + "WHERE e.board = ?1 AND e.player_id = ?2";
        // Ids beyond kMaxIds are passed over, and so are players without an entry on the board.
        // Ranks are looked up singly because the players may stand far apart.
        for (std::size_t i = 0; i < std::min(playerIds.size(), kMaxIds); ++i) {
            Stmt s(c, sql);
            s.bind(1, board).bind(2, playerIds[i]);
            auto found = readEntries(s, 0);
            for (auto& e : found) {
                e.rank = rankOf(c, board, e.key);
                page.entries.push_back(std::move(e));
            }
        }
        // Sorting by key gives board order and also puts the copies of an id asked for twice side
        // by side, where unique() can drop them.
        std::sort(page.entries.begin(), page.entries.end(),
                  [](const Entry& a, const Entry& b) { return a.key < b.key; });
        page.entries.erase(std::unique(page.entries.begin(), page.entries.end()), page.entries.end());
        return page;
    });
}

Result<std::optional<Store::Standing>> SqliteStore::standing(const std::string& board,
                                                             const std::string& playerId) {
    return guarded([&] {
        Reader r = borrowReader();
        Transaction t(r.db(), "BEGIN");
        return standingOf(r.c(), board, playerId);
    });
}

// Finds the run whatever its status, held and removed ones included, so callers have to look at
// the status before they show it.
Result<std::optional<Store::StoredRun>> SqliteStore::run(const std::string& id) {
    return guarded([&]() -> std::optional<StoredRun> {
        Reader r = borrowReader();
        Stmt s(r.c(), "SELECT r.id, r.board, r.player_id, p.name, r.score, r.steps, r.record, r.accepted_ms, "
                      "r.status FROM runs r JOIN players p ON p.id = r.player_id WHERE r.id = ?1");
        s.bind(1, id);
        if (!s.step()) {
            return std::nullopt;
        }
        StoredRun run;
        run.id = s.text(0);
        run.board = s.text(1);
        run.playerId = s.text(2);
        run.playerName = s.text(3);
        run.score = static_cast<std::int32_t>(s.integer(4));
        run.steps = static_cast<std::uint32_t>(s.integer(5));
        run.record = s.text(6);
        run.acceptedMs = s.integer(7);
        run.status = s.text(8);
        return run;
    });
}

Result<std::string> SqliteStore::secret(const std::string& name, const std::string& candidate) {
    // Read first: a database that cannot be written still has its secret.
    auto stored = guarded([&]() -> std::optional<std::string> {
        Reader r = borrowReader();
        Stmt get(r.c(), "SELECT value FROM server_secrets WHERE name = ?1");
        get.bind(1, name);
        if (!get.step()) {
            return std::nullopt;
        }
        return get.text(0);
    });
    if (!stored) {
        return fail(stored.error());
    }
    // The usual way out: the write lock is not needed once the secret exists.
    if (*stored) {
        return **stored;
    }
    return write([&](Connection& c) {
        Transaction t(c.db, "BEGIN IMMEDIATE");
        // Two processes may both have found nothing and arrive here with different candidates. The
        // first INSERT stays, the second does nothing, and both read back the same value, so use
        // what is returned and not the candidate.
        Stmt put(c, "INSERT INTO server_secrets (name, value) VALUES (?1, ?2) ON CONFLICT DO NOTHING");
        put.bind(1, name).bind(2, candidate).run();
        Stmt get(c, "SELECT value FROM server_secrets WHERE name = ?1");
        get.bind(1, name);
        if (!get.step()) {
            throw Fault{kFailed, "sqlite: a stored secret vanished"};
        }
        std::string value = get.text(0);
        t.commit();
        return value;
    });
}

// The time is built from the caller's nowMs, so refill follows that clock and the calls for a key
// should use one source of time. A restart begins with no buckets.
Result<Store::Taken> SqliteStore::takeTokens(const std::string& key, BucketRule rule, double least,
                                             double most, std::int64_t nowMs) {
    // One process per file: its buckets need not be on disk.
    const auto t = buckets_.take(key, {rule.perSecond, rule.burst}, least, most,
                                 RateLimiter::Clock::time_point(std::chrono::milliseconds(nowMs)));
    return Taken{t.tokens, t.waitSeconds};
}

// Works on the same buckets as takeTokens(), in memory, so there is no database error to report.
Result<void> SqliteStore::chargeTokens(const std::string& key, BucketRule rule, double cost,
                                       std::int64_t nowMs) {
    buckets_.charge(key, {rule.perSecond, rule.burst}, cost,
                    RateLimiter::Clock::time_point(std::chrono::milliseconds(nowMs)));
    return {};
}

// Tests in three steps: can the file be read, does it take a write, and is there room on the disk.
// A step that fails returns with its reason, and writable is set after all have passed.
Store::Health SqliteStore::probe() {
    Health h;
    const int known = Migrations::sqlite().empty() ? 0 : Migrations::sqlite().back().version;
    auto version = guarded([&] {
        Reader r = borrowReader();
        Stmt s(r.c(), "SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
        return s.step() ? static_cast<int>(s.integer(0)) : 0;
    });
    if (!version) {
        h.why = version.error().message;
        return h;
    }
    h.reachable = true;
    // A newer schema counts as not migrated, just like an older one. The tests below run all the
    // same, and a failure there replaces the reason given here.
    h.migrated = *version == known;
    if (!h.migrated) {
        h.why = fmt::format("the database is at schema version {}, this server at {}", *version, known);
    }
    // A real commit shows what no flag can tell, such as a disk that has become full or read-only.
    // Each process keeps one row and renews its time.
    auto beat = write([&](Connection& c) {
        Transaction t(c.db, "BEGIN IMMEDIATE");
        Stmt s(c, "INSERT INTO server_heartbeats (process, beat_ms) VALUES (?1, ?2) "
                  "ON CONFLICT (process) DO UPDATE SET beat_ms = excluded.beat_ms");
        s.bind(1, process_).bind(2, wallMs()).run();
        // The process id changes with every start, so rows of past processes would pile up; those
        // silent for a day (86,400,000 ms) are deleted.
        Stmt old(c, "DELETE FROM server_heartbeats WHERE beat_ms < ?1");
        old.bind(1, wallMs() - 24 * 3600 * 1000).run();
        t.commit();
    });
    if (!beat) {
        h.why = beat.error().message;
        return h;
    }
    // A write of one page may still fit where the next run does not.
    struct statvfs fs {};
    // Made absolute first, because a bare file name has an empty parent path, which statvfs cannot
    // look up.
    const auto folder = std::filesystem::absolute(path_).parent_path();
    // If statvfs fails, the test for space is passed over and the write that succeeded decides.
    // f_bavail counts blocks, so it is multiplied by the block size, in 64 bits because the
    // product can pass 32.
    if (::statvfs(folder.c_str(), &fs) == 0 &&
        static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize < kMinFreeBytes) {
        h.why = fmt::format("less than {} KiB free on the disk of {}", kMinFreeBytes / 1024, path_);
        return h;
    }
    h.writable = true;
    return h;
}

int SqliteStore::schemaVersion() {
    Reader r = borrowReader();
    Stmt s(r.c(), "SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    return s.step() ? static_cast<int>(s.integer(0)) : 0;
}

// SQLite names the log after the database with -wal at the end. When the file is not there the
// answer is 0.
std::uint64_t SqliteStore::walBytes() const {
    struct stat st {};
    return ::stat((path_ + "-wal").c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

namespace {

// SQLite calls this on the writing thread after a commit, with the number of frames now in the
// WAL. Below kCheckpointFrames nothing happens, from there on the checkpointer is woken, and from
// twice that number the writer does the work itself.
int onWal(void* store, sqlite3* db, const char*, int frames) {
    if (frames >= 2 * SqliteStore::kCheckpointFrames) {
        // The checkpointer has not caught up (a busy machine): the writer,
        // which holds the write lock already, does it now, so the WAL never
        // holds much more than twice the threshold.
        int log = 0;
        int done = 0;
        // The result is left aside: if readers are in the way the WAL stays long, and the next
        // commit comes here again.
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log, &done);
    } else if (frames >= SqliteStore::kCheckpointFrames) {
        static_cast<SqliteStore*>(store)->checkpoint();
    }
    // Another code would make the COMMIT report an error although its data is already stored.
    return SQLITE_OK;
}

} // namespace

// Only asks for a checkpoint and returns at once, so it may be called in the middle of a commit.
// Requests made before the thread gets to them merge into one.
void SqliteStore::checkpoint() {
    {
        std::lock_guard lock(checkpointMutex_);
        checkpointDue_ = true;
    }
    checkpointWanted_.notify_one();
}

void SqliteStore::checkpointLoop() {
    // Kept from round to round, and dropped after an error so that the next round starts with a
    // fresh one.
    std::unique_ptr<Connection> c;
    std::unique_lock lock(checkpointMutex_);
    for (;;) {
        // Now and then even without a hook (a WAL left long by a crash).
        checkpointWanted_.wait_for(lock, std::chrono::seconds(30),
                                   [&] { return checkpointDue_ || stopping_; });
        if (stopping_) {
            return;
        }
        // Cleared before the work, so a request that comes during the checkpoint leads to another
        // round.
        checkpointDue_ = false;
        // Must be released before writeMutex_ is taken below. A committing writer holds
        // writeMutex_ and takes this one through onWal(), so holding both here, in the other
        // order, could leave the two threads waiting for each other.
        lock.unlock();
        try {
            if (!c) {
                c = openConnection(false);
                exec(c->db, "PRAGMA query_only = OFF");
                // A read opens the WAL (a checkpoint on a connection that has
                // not looked at the file does nothing).
                exec(c->db, "SELECT COUNT(*) FROM sqlite_master");
                // Shorter than the usual 5 seconds, because writeMutex_ is held while the
                // checkpoint waits for readers, and all writes of this process wait with it.
                sqlite3_busy_timeout(c->db, 1000);
            }
            int log = 0;
            int done = 0;
            // Between two of our writes (a writer that comes straight back
            // would starve it): TRUNCATE waits (up to the busy timeout) for
            // readers to leave the WAL, copies it into the file and cuts it to
            // nothing; if readers stay, PASSIVE copies what it can and the
            // next round finishes.
            std::unique_lock writes(writeMutex_);
            int rc = sqlite3_wal_checkpoint_v2(c->db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log, &done);
            // Extended codes are switched on, so the low byte is compared. PASSIVE does not wait
            // for readers, so this second try adds no further delay.
            if ((rc & 0xff) == SQLITE_BUSY) {
                rc = sqlite3_wal_checkpoint_v2(c->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &done);
            }
            // Busy is no fault here, as a later round goes on. For anything else the message is
            // read first, since the reset closes the connection it comes from.
            if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY) {
                ServerLog::error(fmt::format("sqlite: checkpoint of {}: {}", path_, sqlite3_errmsg(c->db)));
                c.reset();
            }
        } catch (const Fault& f) {
            // Logged and dropped, because an exception that leaves a thread's function ends the
            // process. The next round tries again.
            ServerLog::error(f.message);
            c.reset();
        }
        lock.lock();
    }
}

// --- Run tickets, review and moderation ------------------------------------------

namespace {

// readRunRows() reads these by position, so a column goes into both or neither. Callers add their
// own WHERE and ORDER BY.
const std::string kRunRowColumns =
    "SELECT r.id, r.board, r.player_id, p.name, r.score, r.steps, r.record, r.accepted_ms, r.status, "
    "COALESCE(r.ticket, ''), r.review FROM runs r JOIN players p ON p.id = r.player_id ";

std::vector<Store::RunRow> readRunRows(Stmt& s) {
    std::vector<Store::RunRow> rows;
    while (s.step()) {
        Store::RunRow row;
        row.run.id = s.text(0);
        row.run.board = s.text(1);
        row.run.playerId = s.text(2);
        row.run.playerName = s.text(3);
        row.run.score = static_cast<std::int32_t>(s.integer(4));
        row.run.steps = static_cast<std::uint32_t>(s.integer(5));
        row.run.record = s.text(6);
        row.run.acceptedMs = s.integer(7);
        row.run.status = s.text(8);
        // The status stands in both the run and the row around it, copied from the one column so
        // that they agree.
        row.status = row.run.status;
        row.ticket = s.text(9);
        row.review = s.text(10);
        rows.push_back(std::move(row));
    }
    return rows;
}

Store::Ticket readTicket(const Stmt& s) {
    Store::Ticket t;
    t.id = s.text(0);
    t.playerId = s.text(1);
    t.board = s.text(2);
    // The seed is written as decimal text because it uses all 64 bits unsigned:
    // 9223372036854775808 is a possible seed but one more than SQLite's largest integer.
    t.seed = std::stoull(s.text(3));
    t.issuedMs = s.integer(4);
    t.expiresMs = s.integer(5);
    // The query turns a NULL spent_ms into empty text. That keeps an open ticket apart from one
    // spent at time 0, which integer() alone would not.
    if (!s.text(6).empty()) {
        t.spentMs = s.integer(6);
    }
    t.outcome = s.text(7);
    t.runId = s.text(8);
    return t;
}

// The order is the one readTicket() expects. The COALESCE on spent_ms is what its test for an open
// ticket rests on.
const std::string kTicketColumns = "SELECT ticket, player_id, board, seed, issued_ms, expires_ms, "
                                   "COALESCE(spent_ms, ''), outcome, COALESCE(run_id, '') FROM run_tickets ";

// Opens no transaction of its own, so the note stands or falls with the change it describes.
void writeAudit(Connection& c, const std::string& target, const Store::Note& note,
                const std::string& changed) {
    Stmt s(c,
           "INSERT INTO moderation_audit (at_ms, command, target, reason, changed) VALUES (?1, ?2, ?3, ?4, "
           "?5)");
    s.bind(1, note.atMs).bind(2, note.command).bind(3, target).bind(4, note.reason).bind(5, changed).run();
}

// Makes the player's entry on the board their best listed run (the earliest
// of their best score; on a week, of the all-time board's runs accepted in
// it), or none when they have none or are banned. Returns the entry's run
// id after ("" for none).
std::string rebuildEntry(Connection& c, const std::string& board, const std::string& playerId) {
    // A week's board has no runs of its own: this gives the board that does and the span of time
    // to look at. The span includes its start and leaves out its end, so a run on the border
    // belongs to one week.
    const Store::RunsOf from = Store::runsOf(board);
    std::optional<std::tuple<std::int32_t, std::int64_t, std::string, std::int64_t>> best;
    {
        // Ordered like the board itself, by score and then by seq, so the first row is the run
        // that deserves the entry. Held and removed runs do not match, nor does any run of a
        // banned player.
        Stmt find(c, "SELECT r.score, r.seq, r.id, r.accepted_ms FROM runs r JOIN players p ON p.id = "
                     "r.player_id WHERE r.board = ?1 AND r.player_id = ?2 AND r.status = 'listed' AND "
                     "p.banned = 0 AND r.accepted_ms >= ?3 AND r.accepted_ms < ?4 "
                     "ORDER BY r.score DESC, r.seq LIMIT 1");
        find.bind(1, from.board).bind(2, playerId).bind(3, from.fromMs).bind(4, from.toMs);
        if (find.step()) {
            best.emplace(static_cast<std::int32_t>(find.integer(0)), find.integer(1), find.text(2),
                         find.integer(3));
        }
    }
    std::optional<std::pair<std::int64_t, std::string>> current;
    {
        Stmt now(c, "SELECT sort_key, run_id FROM board_entries WHERE board = ?1 AND player_id = ?2");
        now.bind(1, board).bind(2, playerId);
        if (now.step()) {
            current.emplace(now.integer(0), now.text(1));
        }
    }
    // The right run is on the board already. Its score and seq do not change, so the key is right
    // as well and nothing needs writing.
    if (current && best && current->second == std::get<2>(*best)) {
        return current->second;
    }
    // The old entry goes with its own key, which takes it out of the counts, before the new one is
    // added. Changing the row alone would leave a player counted in the wrong place.
    if (current) {
        Stmt drop(c, "DELETE FROM board_entries WHERE board = ?1 AND player_id = ?2");
        drop.bind(1, board).bind(2, playerId).run();
        recount(c, board, current->first, std::nullopt);
    }
    // No run qualifies, so the player is off this board now, whether or not there was an entry
    // before.
    if (!best) {
        return {};
    }
    const auto& [score, seq, id, achieved] = *best;
    // Made of the same score and seq as when the run came in, so a run that returns gets its old
    // place back among equal scores.
    const std::int64_t key = Store::sortKey(score, seq);
    Stmt add(c, "INSERT INTO board_entries (board, player_id, score, sort_key, run_id, achieved_ms) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    add.bind(1, board).bind(2, playerId).bind(3, score).bind(4, key).bind(5, id).bind(6, achieved).run();
    recount(c, board, std::nullopt, key);
    return id;
}

// The run's board's entry and its week's, worked out anew; the board's entry run after.
std::string rebuildWithWeek(Connection& c, const std::string& board, const std::string& playerId,
                            std::int64_t acceptedMs) {
    // A run counts on its board and in the week it was accepted, so both entries may change with
    // its status. weekOf() gives an empty name where a board has no weeks.
    std::string entry = rebuildEntry(c, board, playerId);
    if (const std::string week = Store::weekOf(board, acceptedMs); !week.empty()) {
        (void)rebuildEntry(c, week, playerId);
    }
    return entry;
}

// The boards a player has runs or entries on (their runs' weeks among them).
std::set<std::string> boardsOf(Connection& c, const std::string& playerId) {
    // Runs and entries are both read because neither is enough. A banned player has no entries
    // left, and lifting the ban has to find the boards through the runs; the set drops repeats.
    std::set<std::string> boards;
    {
        Stmt s(c, "SELECT board, accepted_ms FROM runs WHERE player_id = ?1");
        s.bind(1, playerId);
        while (s.step()) {
            boards.insert(s.text(0));
            if (std::string week = Store::weekOf(s.text(0), s.integer(1)); !week.empty()) {
                boards.insert(std::move(week));
            }
        }
    }
    Stmt e(c, "SELECT board FROM board_entries WHERE player_id = ?1");
    e.bind(1, playerId);
    while (e.step()) {
        boards.insert(e.text(0));
    }
    return boards;
}

// Every entry of a board and its rank index goes; the number of entries.
std::int64_t clearBoard(Connection& c, const std::string& board) {
    // The three tables are emptied together: counts left without their entries would make sizes
    // and ranks wrong for whoever joins next.
    Stmt entries(c, "DELETE FROM board_entries WHERE board = ?1");
    entries.bind(1, board).run();
    // Holds for the last statement alone, so it is read before the next DELETE.
    const auto count = sqlite3_changes(c.db);
    Stmt scores(c, "DELETE FROM board_scores WHERE board = ?1");
    scores.bind(1, board).run();
    Stmt blocks(c, "DELETE FROM board_blocks WHERE board = ?1");
    blocks.bind(1, board).run();
    return count;
}

} // namespace

// Runs a moderator's change and its audit note in one transaction, so neither can exist without
// the other. The work returns the words for the note, or none when its target does not exist.
template <class F>
auto SqliteStore::moderate(const std::string& target, const Note& note, F&& work)
    -> Result<decltype(work(std::declval<Connection&>()))> {
    return write([&](Connection& c) {
        Transaction t(c.db, "BEGIN IMMEDIATE");
        auto changed = work(c);
        // Accepts a plain string as well as an optional one. None means no note and no commit, so
        // the transaction rolls back. An answer such as "nothing: ..." is text and is recorded
        // like a change.
        if (const std::optional<std::string> words = changed) {
            writeAudit(c, target, note, *words);
            t.commit();
        }
        return changed;
    });
}

// Gives the player a new ticket for a board, and closes older open ones so that at most keepOpen
// are left, the new one among them.
Result<bool> SqliteStore::issueTicket(const Ticket& ticket, std::size_t keepOpen,
                                      std::int64_t forgetBeforeMs) {
    return write([&](Connection& c) {
        Transaction t(c.db, "BEGIN IMMEDIATE");
        Stmt forget(c, "DELETE FROM run_tickets WHERE expires_ms < ?1");
        forget.bind(1, forgetBeforeMs).run();
        // The inner query picks the newest open tickets to keep and the rest are closed. With
        // keepOpen 3 and three open, the newest two stay, the oldest is replaced and the new one
        // makes three again. rowid decides between tickets issued in the same millisecond.
        Stmt replace(c, "UPDATE run_tickets SET spent_ms = ?3, outcome = 'replaced' WHERE player_id = ?1 AND "
                        "board = ?2 AND spent_ms IS NULL AND ticket NOT IN (SELECT ticket FROM run_tickets "
                        "WHERE player_id = ?1 AND board = ?2 AND spent_ms IS NULL "
                        "ORDER BY issued_ms DESC, rowid DESC LIMIT ?4)");
        replace.bind(1, ticket.playerId).bind(2, ticket.board).bind(3, ticket.issuedMs);
        // One place is for the ticket about to be added. keepOpen is unsigned, so 0 is caught here
        // before 0 - 1 could become a huge number; both 0 and 1 close all older tickets.
        replace.bind(4, static_cast<std::int64_t>(keepOpen > 0 ? keepOpen - 1 : 0)).run();
        Stmt add(c, "INSERT INTO run_tickets (ticket, player_id, board, seed, issued_ms, expires_ms) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT DO NOTHING RETURNING ticket");
        add.bind(1, ticket.id)
            .bind(2, ticket.playerId)
            .bind(3, ticket.board)
            .bind(4, std::to_string(ticket.seed));
        add.bind(5, ticket.issuedMs).bind(6, ticket.expiresMs);
        // The id is taken. Leaving without a commit also undoes the closing above, so the player
        // keeps the tickets they had.
        if (!add.step()) {
            return false; // rolled back
        }
        add.run();
        t.commit();
        return true;
    });
}

// Returns spent and expired tickets too, as long as they are in the table; the caller judges by
// their times.
Result<std::optional<Store::Ticket>> SqliteStore::ticket(const std::string& id) {
    return guarded([&]() -> std::optional<Ticket> {
        Reader r = borrowReader();
        Stmt s(r.c(), kTicketColumns + "WHERE ticket = ?1");
        s.bind(1, id);
        if (!s.step()) {
            return std::nullopt;
        }
        return readTicket(s);
    });
}

// Testing for an open ticket and spending it are one UPDATE, so of two calls for the same ticket
// one gets true. False also covers an unknown id.
Result<bool> SqliteStore::spendTicket(const std::string& id, const std::string& outcome, std::int64_t nowMs) {
    return write([&](Connection& c) {
        Transaction t(c.db, "BEGIN IMMEDIATE");
        Stmt s(c,
               "UPDATE run_tickets SET spent_ms = ?2, outcome = ?3 WHERE ticket = ?1 AND spent_ms IS NULL");
        s.bind(1, id).bind(2, nowMs).bind(3, outcome).run();
        const bool spent = sqlite3_changes(c.db) > 0;
        t.commit();
        return spent;
    });
}

Result<std::optional<Store::Trust>> SqliteStore::trustOf(const std::string& playerId) {
    return guarded([&]() -> std::optional<Trust> {
        Reader r = borrowReader();
        Stmt s(r.c(), "SELECT banned, removed_runs FROM players WHERE id = ?1");
        s.bind(1, playerId);
        if (!s.step()) {
            return std::nullopt;
        }
        return Trust{s.integer(0) != 0, s.integer(1)};
    });
}

// An unknown run gives an empty text, not an error.
Result<std::string> SqliteStore::runStatus(const std::string& runId) {
    return guarded([&] {
        Reader r = borrowReader();
        Stmt s(r.c(), "SELECT status FROM runs WHERE id = ?1");
        s.bind(1, runId);
        return s.step() ? s.text(0) : std::string();
    });
}

Result<std::optional<Store::Refusal>> SqliteStore::refusal(const std::string& digest) {
    return guarded([&]() -> std::optional<Refusal> {
        Reader r = borrowReader();
        Stmt s(r.c(), "SELECT reason, message FROM refused_records WHERE digest = ?1");
        s.bind(1, digest);
        if (!s.step()) {
            return std::nullopt;
        }
        return Refusal{s.text(0), s.text(1)};
    });
}

// Old refusals are cleared out here, on the write that has to be made anyway; refusal() does not
// look at their age.
Result<void> SqliteStore::rememberRefusal(const std::string& digest, const Refusal& refusal,
                                          std::int64_t nowMs, std::int64_t forgetBeforeMs) {
    return write([&](Connection& c) {
        Transaction t(c.db, "BEGIN IMMEDIATE");
        Stmt forget(c, "DELETE FROM refused_records WHERE refused_ms < ?1");
        forget.bind(1, forgetBeforeMs).run();
        // A record refused again has its time renewed and so stays remembered longer, but it keeps
        // the reason and message of the first refusal.
        Stmt put(c,
                 "INSERT INTO refused_records (digest, reason, message, refused_ms) VALUES (?1, ?2, ?3, ?4) "
                 "ON CONFLICT (digest) DO UPDATE SET refused_ms = excluded.refused_ms");
        put.bind(1, digest).bind(2, refusal.reason).bind(3, refusal.message).bind(4, nowMs).run();
        t.commit();
    });
}

// Oldest runs first, up to the limit. A run drops out of this query once its fingerprint no longer
// starts with one of the two prefixes, so repeated calls can work through a long table.
Result<std::vector<Store::LegacyRun>> SqliteStore::legacyFingerprints(std::size_t limit) {
    return guarded([&] {
        Reader r = borrowReader();
        Stmt s(r.c(), "SELECT id, record FROM runs WHERE fingerprint LIKE 'seed:%' OR fingerprint LIKE "
                      "'inputs:%' ORDER BY seq LIMIT ?1");
        s.bind(1, static_cast<std::int64_t>(limit));
        std::vector<LegacyRun> runs;
        while (s.step()) {
            runs.push_back({s.text(0), s.text(1)});
        }
        return runs;
    });
}

// Returns the id of the original when the new fingerprint shows two runs to be the same, and an
// empty text when the run is alone or unknown.
Result<std::string> SqliteStore::rewriteFingerprint(const std::string& runId,
                                                    const std::string& fingerprint) {
    return write([&](Connection& c) -> std::string {
        Transaction t(c.db, "BEGIN IMMEDIATE");
        Stmt mine(c, "SELECT board, seq FROM runs WHERE id = ?1");
        mine.bind(1, runId);
        if (!mine.step()) {
            return {};
        }
        const std::string board = mine.text(0);
        const std::int64_t seq = mine.integer(1);
        std::string original;
        // Taken for the copy until the other run turns out to be later. For a run with seq 9, a
        // match with seq 4 is the original and this one the copy; a match with seq 12 turns the
        // roles round.
        std::string copy = runId;
        {
            Stmt other(c, "SELECT id, seq FROM runs WHERE board = ?1 AND fingerprint = ?2 AND id <> ?3");
            other.bind(1, board).bind(2, fingerprint).bind(3, runId);
            if (other.step()) {
                original = other.text(0);
                if (other.integer(1) > seq) {
                    std::swap(original, copy); // the later of the two is the copy
                }
            }
        }
        if (!original.empty()) {
            // The copy first, so the fingerprint is free for the original.
            Stmt hold(c, "UPDATE runs SET fingerprint = ?2 || '/' || id, status = 'held', review = ?3 "
                         "WHERE id = ?1");
            // The copy's own id is added to its fingerprint, which keeps it unique on the board
            // and still shows what it matched.
            hold.bind(1, copy).bind(2, fingerprint);
            hold.bind(3, fmt::format("plays as run {} does (found when its fingerprint was rewritten)",
                                     original))
                .run();
            // The copy may have been its player's entry. Now that it is held, the board and its
            // week have to fall back to the next best run.
            Stmt owner(c, "SELECT player_id, accepted_ms FROM runs WHERE id = ?1");
            owner.bind(1, copy);
            if (owner.step()) {
                (void)rebuildWithWeek(c, board, owner.text(0), owner.integer(1));
            }
        }
        // If this run is the copy, its fingerprint was written above, and setting the plain one
        // would clash with the original's.
        if (original.empty() || copy != runId) {
            Stmt set(c, "UPDATE runs SET fingerprint = ?2 WHERE id = ?1");
            set.bind(1, runId).bind(2, fingerprint).run();
        }
        t.commit();
        return original;
    });
}

// Oldest first, so the runs that have waited longest are seen first.
Result<std::vector<Store::RunRow>> SqliteStore::heldRuns(std::size_t limit) {
    return guarded([&] {
        Reader r = borrowReader();
        Stmt s(r.c(), kRunRowColumns + "WHERE r.status = 'held' ORDER BY r.seq LIMIT ?1");
        s.bind(1, static_cast<std::int64_t>(limit));
        return readRunRows(s);
    });
}

Result<std::optional<std::string>> SqliteStore::approveRun(const std::string& runId, const Note& note) {
    return moderate(runId, note, [&](Connection& c) -> std::optional<std::string> {
        Stmt s(c, "SELECT board, player_id, status, score, accepted_ms FROM runs WHERE id = ?1");
        s.bind(1, runId);
        if (!s.step()) {
            return std::nullopt;
        }
        const std::string board = s.text(0);
        const std::string status = s.text(2);
        std::string changed;
        // Only a held run can be approved; a removed one is not brought back this way.
        if (status != "held") {
            changed = fmt::format("nothing: the run is {}, not held", status);
        } else {
            Stmt up(c, "UPDATE runs SET status = 'listed' WHERE id = ?1");
            up.bind(1, runId).run();
            // The status is changed first because rebuildEntry() looks at listed runs alone. The
            // approved run becomes the entry if it is the player's best: approving 700 for someone
            // with 900 on the board leaves the entry as it is.
            const bool entry = rebuildWithWeek(c, board, s.text(1), s.integer(4)) == runId;
            changed = fmt::format("held -> listed on {} ({} points){}", board, s.integer(3),
                                  entry ? ", now the player's entry" : "");
        }
        return changed;
    });
}

Result<std::optional<std::string>> SqliteStore::removeRun(const std::string& runId, const Note& note) {
    return moderate(runId, note, [&](Connection& c) -> std::optional<std::string> {
        Stmt s(c, "SELECT board, player_id, status, score, accepted_ms FROM runs WHERE id = ?1");
        s.bind(1, runId);
        if (!s.step()) {
            return std::nullopt;
        }
        const std::string board = s.text(0);
        const std::string player = s.text(1);
        const std::string status = s.text(2);
        std::string changed;
        // Stops a second removal of the same run from raising the player's count again.
        if (status == "removed") {
            changed = "nothing: the run was removed before";
        } else {
            Stmt up(c, "UPDATE runs SET status = 'removed' WHERE id = ?1");
            up.bind(1, runId).run();
            // The number that trustOf() hands out with the player.
            Stmt mark(c, "UPDATE players SET removed_runs = removed_runs + 1 WHERE id = ?1");
            mark.bind(1, player).run();
            // The next best listed run takes over: with 900 removed and 700 left, the entry
            // becomes the 700 run at its own place. An empty result means that no run was left.
            const std::string entry = rebuildWithWeek(c, board, player, s.integer(4));
            changed = fmt::format(
                "{} -> removed on {} ({} points); the player's entry is {}; their later runs are held",
                status, board, s.integer(3), entry.empty() ? "gone" : "run " + entry);
        }
        return changed;
    });
}

Result<std::optional<std::string>> SqliteStore::setBanned(const std::string& playerId, bool banned,
                                                          const Note& note) {
    return moderate(playerId, note, [&](Connection& c) -> std::optional<std::string> {
        Stmt s(c, "SELECT banned FROM players WHERE id = ?1");
        s.bind(1, playerId);
        if (!s.step()) {
            return std::nullopt;
        }
        std::string changed;
        // Already in the state asked for, so no board needs working out again.
        if ((s.integer(0) != 0) == banned) {
            changed = fmt::format("nothing: the player was {} before", banned ? "banned" : "not banned");
        } else {
            // Must come before the rebuilding, which reads this flag. With a ban each rebuild
            // finds no run and drops the entry; without it the same call brings the best run back.
            Stmt up(c, "UPDATE players SET banned = ?2 WHERE id = ?1");
            up.bind(1, playerId).bind(2, banned ? 1 : 0).run();
            std::size_t entries = 0;
            for (const auto& board : boardsOf(c, playerId)) {
                // Counted on the boards runs are sent to (their weeks follow them).
                const bool own = runsOf(board).board == board;
                // The rebuild runs for every board, but a player back on a board and on one of its
                // weeks counts as one entry.
                entries += !rebuildEntry(c, board, playerId).empty() && own ? 1 : 0;
            }
            changed = banned ? "banned: their entries leave every board; their runs are refused"
                             : fmt::format("unbanned: {} entries back on their boards", entries);
        }
        return changed;
    });
}

Result<std::optional<std::string>> SqliteStore::moderateName(const std::string& playerId,
                                                             const std::string& name, const Note& note) {
    return moderate(playerId, note, [&](Connection& c) -> std::optional<std::string> {
        Stmt s(c, "SELECT name FROM players WHERE id = ?1");
        s.bind(1, playerId);
        if (!s.step()) {
            return std::nullopt;
        }
        // Put together before the update, so the note holds the old name beside the new one.
        const std::string changed = fmt::format("name '{}' -> '{}'", s.text(0), name);
        Stmt up(c, "UPDATE players SET name = ?2 WHERE id = ?1");
        up.bind(1, playerId).bind(2, name).run();
        return changed;
    });
}

// Empties a board and closes its open tickets. How far it reaches depends on the kind of board,
// which is read from its name.
Result<std::string> SqliteStore::resetBoard(const std::string& board, const Note& note) {
    return moderate(board, note, [&](Connection& c) {
        const std::int64_t entryCount = clearBoard(c, board);
        std::int64_t runCount = 0;
        // A weekly board shows runs that belong to another board, so its entries go but no runs
        // are deleted. The same holds for a name that cannot be parsed.
        if (const auto name = BoardName::parse(board); name && name->kind() != BoardName::Kind::weekly) {
            if (name->kind() != BoardName::Kind::daily) {
                // The weeks' entries are this board's runs: they go with them
                // (the audit counts the board's own).
                std::vector<std::string> weeks;
                {
                    Stmt w(c, "SELECT DISTINCT board FROM board_entries WHERE board LIKE ?1");
                    w.bind(1, board + "-week-%");
                    while (w.step()) {
                        weeks.push_back(w.text(0));
                    }
                }
                // The names were gathered first, since clearing a board deletes from the table the
                // query was reading.
                for (const auto& week : weeks) {
                    (void)clearBoard(c, week);
                }
            }
            Stmt runs(c, "DELETE FROM runs WHERE board = ?1");
            runs.bind(1, board).run();
            runCount = sqlite3_changes(c.db);
        }
        // Games begun before the reset cannot land on the emptied board: storeReviewed() turns
        // away a run whose ticket is spent.
        Stmt tickets(c,
                     "UPDATE run_tickets SET spent_ms = ?2, outcome = 'reset' WHERE board = ?1 AND spent_ms "
                     "IS NULL");
        tickets.bind(1, board).bind(2, note.atMs).run();
        const auto ticketCount = sqlite3_changes(c.db);
        std::string changed = fmt::format("{} runs and {} entries removed, {} open tickets spent", runCount,
                                          entryCount, ticketCount);
        return changed;
    });
}

// Removes the player with all runs, entries and tickets, and leaves in the audit that it was done,
// with the counts.
Result<std::optional<std::string>> SqliteStore::erasePlayer(const std::string& playerId, const Note& note) {
    return moderate(playerId, note, [&](Connection& c) -> std::optional<std::string> {
        Stmt s(c, "SELECT 1 FROM players WHERE id = ?1");
        s.bind(1, playerId);
        if (!s.step()) {
            return std::nullopt;
        }
        // Gathered before anything is deleted, because recount() needs each entry's board and key
        // to take it out of the counts.
        std::vector<std::pair<std::string, std::int64_t>> entries;
        {
            Stmt e(c, "SELECT board, sort_key FROM board_entries WHERE player_id = ?1 ORDER BY board");
            e.bind(1, playerId);
            while (e.step()) {
                entries.emplace_back(e.text(0), e.integer(1));
            }
        }
        for (const auto& [board, key] : entries) {
            recount(c, board, key, std::nullopt);
        }
        Stmt dropEntries(c, "DELETE FROM board_entries WHERE player_id = ?1");
        dropEntries.bind(1, playerId).run();
        Stmt runs(c, "DELETE FROM runs WHERE player_id = ?1");
        runs.bind(1, playerId).run();
        const auto runCount = sqlite3_changes(c.db);
        Stmt tickets(c, "DELETE FROM run_tickets WHERE player_id = ?1");
        tickets.bind(1, playerId).run();
        const auto ticketCount = sqlite3_changes(c.db);
        // Earlier notes about the player may quote their names, so the text is blanked while the
        // row stays. The note on this erasure is written by moderate() afterwards and keeps its
        // words.
        Stmt redact(c, "UPDATE moderation_audit SET changed = '(erased)' WHERE target = ?1");
        redact.bind(1, playerId).run();
        // Last, because foreign keys are enforced on this connection and rows that refer to the
        // player have to be gone first.
        Stmt player(c, "DELETE FROM players WHERE id = ?1");
        player.bind(1, playerId).run();
        const std::string changed = fmt::format("erased: the player, {} runs, {} entries and {} tickets",
                                                runCount, entries.size(), ticketCount);
        return changed;
    });
}

Result<std::optional<std::string>> SqliteStore::replaceToken(const std::string& playerId,
                                                             const std::string& tokenHash, const Note& note) {
    return moderate(playerId, note, [&](Connection& c) -> std::optional<std::string> {
        Stmt up(c, "UPDATE players SET token_hash = ?2 WHERE id = ?1");
        up.bind(1, playerId).bind(2, tokenHash).run();
        // No row matched, so there is no such player. Returning none rolls back and leaves no
        // note.
        if (sqlite3_changes(c.db) == 0) {
            return std::nullopt;
        }
        return std::string("token revoked: the player's client must sign up again");
    });
}

// For actions that change nothing through moderate() but should still be on record, hence a
// transaction of its own.
Result<void> SqliteStore::audit(const std::string& target, const Note& note, const std::string& changed) {
    return write([&](Connection& c) {
        Transaction t(c.db, "BEGIN IMMEDIATE");
        writeAudit(c, target, note, changed);
        t.commit();
    });
}

Result<std::vector<Store::AuditEntry>> SqliteStore::auditLog(std::size_t limit) {
    return guarded([&] {
        Reader r = borrowReader();
        // Descending order makes the limit keep the newest rows; they are turned round afterwards
        // to read from old to new. Of notes 1 to 5 a limit of 2 gives 4, then 5.
        Stmt s(r.c(), "SELECT seq, at_ms, command, target, reason, changed FROM moderation_audit "
                      "ORDER BY seq DESC LIMIT ?1");
        s.bind(1, static_cast<std::int64_t>(limit));
        std::vector<AuditEntry> rows;
        while (s.step()) {
            rows.push_back({s.integer(0), s.integer(1), s.text(2), s.text(3), s.text(4), s.text(5)});
        }
        std::reverse(rows.begin(), rows.end());
        return rows;
    });
}

// For a week this reads the runs of the board behind it, cut to the week's span. Held and removed
// runs are included, in the order they came in.
Result<std::vector<Store::RunRow>> SqliteStore::boardRuns(const std::string& board) {
    return guarded([&] {
        Reader r = borrowReader();
        const RunsOf from = runsOf(board);
        Stmt s(r.c(), kRunRowColumns + "WHERE r.board = ?1 AND r.accepted_ms >= ?2 AND r.accepted_ms < ?3 "
                                       "ORDER BY r.seq");
        s.bind(1, from.board).bind(2, from.fromMs).bind(3, from.toMs);
        return readRunRows(s);
    });
}

// Collects what is stored about one player: name, trust, runs of every status and tickets. The
// transaction makes the three queries agree, so a run and the ticket it spent appear in the same
// state.
Result<std::optional<Store::PlayerData>> SqliteStore::playerData(const std::string& playerId) {
    return guarded([&]() -> std::optional<PlayerData> {
        Reader r = borrowReader();
        Transaction t(r.db(), "BEGIN");
        Stmt p(r.c(), "SELECT id, name, created_ms, banned, removed_runs FROM players WHERE id = ?1");
        p.bind(1, playerId);
        if (!p.step()) {
            return std::nullopt;
        }
        PlayerData data;
        data.player = {p.text(0), p.text(1)};
        data.createdMs = p.integer(2);
        data.trust = {p.integer(3) != 0, p.integer(4)};
        Stmt runs(r.c(), kRunRowColumns + "WHERE r.player_id = ?1 ORDER BY r.seq");
        runs.bind(1, playerId);
        data.runs = readRunRows(runs);
        Stmt tickets(r.c(), kTicketColumns + "WHERE player_id = ?1 ORDER BY issued_ms, rowid");
        tickets.bind(1, playerId);
        while (tickets.step()) {
            data.tickets.push_back(readTicket(tickets));
        }
        return data;
    });
}

} // namespace glintway::server
