/*
 * Keeps players, runs and boards in one SQLite file, through one writing connection and a bounded
 * pool of reading ones. Writes hold writeMutex_ and run in an immediate transaction; reads borrow
 * a connection through Reader, and WAL mode lets them go on during a write. No rank is stored:
 * board_entries holds a player's best run under a sort key, board_scores counts players per score,
 * and a rank is computed from both. The two tables must therefore change in the same transaction,
 * as submitRun() does.
 */
#include "server/SqliteStore.hpp"

#include "server/Migrations.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>

namespace glintway::server {

// SQLite can hand out a handle even when opening fails, so the destructor closes that one too;
// closing a null handle does nothing.
struct SqliteStore::Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close_v2(db); }
};

namespace {

// Call it before anything else uses the connection, since sqlite3_errmsg describes the latest
// call. A null handle means SQLite could not allocate one.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw Store::Error(
        fmt::format("sqlite: {}: {}", what, db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
}

// A prepared statement with bound parameters; finalized on scope exit.
class Stmt {
public:
    // When this throws, the destructor does not run; nothing leaks, because a failed prepare
    // leaves no statement behind.
    Stmt(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            fail(db, "prepare");
        }
    }
    ~Stmt() { sqlite3_finalize(stmt_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // Parameters count from 1, as in ?1, while the columns read by integer() and text() count from
    // 0. Returning the statement lets binds be chained.
    Stmt& bind(int i, std::int64_t v) {
        check(sqlite3_bind_int64(stmt_, i, v));
        return *this;
    }
    Stmt& bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary string may be bound.
        check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // true: a row is there to read.
    [[nodiscard]] bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc == SQLITE_DONE) {
            return false;
        }
        fail(db_, "step");
    }
    // Steps to the end and drops the rows. A statement with RETURNING needs this before a commit,
    // because SQLite refuses to commit while a write statement is still active.
    void run() {
        while (step()) {
        }
    }
    [[nodiscard]] std::int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
    [[nodiscard]] std::string text(int col) const {
        // The text is fetched before its length, as fetching may convert the value and change the
        // byte count. SQL NULL becomes an empty string.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        return p != nullptr ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
                            : std::string();
    }

private:
    void check(int rc) const {
        if (rc != SQLITE_OK) {
            fail(db_, "bind");
        }
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

void exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // SQLite allocated the message, so it is copied and freed before the throw.
        std::string text = message != nullptr ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw Store::Error(fmt::format("sqlite: {}", text));
    }
}

// A transaction that rolls back unless committed.
class Transaction {
public:
    // The caller picks the kind: BEGIN IMMEDIATE takes the write lock at once, so waiting for
    // another process happens here and not halfway through; plain BEGIN gives reads one snapshot.
    // Declare it before the statements it covers, so that they are finalized before a rollback.
    Transaction(sqlite3* db, const char* begin) : db_(db) { exec(db, begin); }
    ~Transaction() {
        if (open_) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        exec(db_, "COMMIT");
        // Cleared only once COMMIT has succeeded; if it throws, the destructor still rolls back.
        open_ = false;
    }

private:
    sqlite3* db_;
    bool open_ = true;
};

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Adds up the counts instead of counting entries, so the work grows with the number of distinct
// scores and not of players. An empty board gives 0.
std::int64_t boardSize(sqlite3* db, const std::string& board) {
    Stmt s(db, "SELECT COALESCE(SUM(players), 0) FROM board_scores WHERE board = ?1");
    s.bind(1, board);
    return s.step() ? s.integer(0) : 0;
}

// Players with a higher score, plus those with the same score and a smaller key, plus one. With
// one player at 90 and three at 80, the second of those three gets 1 + 1 + 1 = 3. `key` must
// belong to `score`.
std::int64_t rankOf(sqlite3* db, const std::string& board, std::int32_t score, std::int64_t key) {
    Stmt above(db, "SELECT COALESCE(SUM(players), 0) FROM board_scores WHERE board = ?1 AND score > ?2");
    above.bind(1, board).bind(2, score);
    const std::int64_t higher = above.step() ? above.integer(0) : 0;
    Stmt ties(db, "SELECT COUNT(*) FROM board_entries WHERE board = ?1 AND sort_key >= ?2 AND sort_key < ?3");
    ties.bind(1, board).bind(2, Store::firstKeyOf(score)).bind(3, key);
    const std::int64_t earlier = ties.step() ? ties.integer(0) : 0;
    return higher + earlier + 1;
}

// Runs several queries that must see the same data, so callers hold a transaction around it.
std::optional<Store::Standing> standingOf(sqlite3* db, const std::string& board,
                                          const std::string& playerId) {
    Stmt s(db, "SELECT score, sort_key, run_id FROM board_entries WHERE board = ?1 AND player_id = ?2");
    s.bind(1, board).bind(2, playerId);
    if (!s.step()) {
        return std::nullopt;
    }
    Store::Standing standing;
    standing.best = static_cast<std::int32_t>(s.integer(0));
    standing.bestRunId = s.text(2);
    standing.rank = rankOf(db, board, standing.best, s.integer(1));
    standing.of = boardSize(db, board);
    return standing;
}

// readEntries() reads these columns by position, so their order and its indices change together.
constexpr const char* kEntryColumns =
    "SELECT e.player_id, p.name, e.score, e.run_id, e.achieved_ms FROM board_entries e "
    "JOIN players p ON p.id = e.player_id ";

// Entries in board order from the query's rows, ranked from `firstRank`.
std::vector<Store::Entry> readEntries(Stmt& s, std::int64_t firstRank) {
    std::vector<Store::Entry> entries;
    while (s.step()) {
        Store::Entry e;
        e.rank = firstRank + static_cast<std::int64_t>(entries.size());
        e.playerId = s.text(0);
        e.name = s.text(1);
        e.score = static_cast<std::int32_t>(s.integer(2));
        e.runId = s.text(3);
        e.achievedMs = s.integer(4);
        entries.push_back(std::move(e));
    }
    return entries;
}

// Moves the count of one score by `delta`, creating the row if needed. A count that falls to zero
// is deleted, so the table lists only scores somebody holds and the walk in top() stays short.
void addPlayers(sqlite3* db, const std::string& board, std::int32_t score, std::int64_t delta) {
    Stmt up(db, "INSERT INTO board_scores (board, score, players) VALUES (?1, ?2, ?3) "
                "ON CONFLICT (board, score) DO UPDATE SET players = players + excluded.players");
    up.bind(1, board).bind(2, score).bind(3, delta).run();
    if (delta < 0) {
        Stmt clean(db, "DELETE FROM board_scores WHERE board = ?1 AND score = ?2 AND players <= 0");
        clean.bind(1, board).bind(2, score).run();
    }
}

// A fingerprint belongs to one run per board, whoever sent it. The same player gets `repeated`
// with the present standing; another player gets `taken`, with the standing left unset.
std::optional<Store::SubmitResult> existingRun(sqlite3* db, const std::string& board,
                                               const std::string& fingerprint, const std::string& playerId) {
    Stmt s(db, "SELECT id, player_id, score FROM runs WHERE board = ?1 AND fingerprint = ?2");
    s.bind(1, board).bind(2, fingerprint);
    if (!s.step()) {
        return std::nullopt;
    }
    Store::SubmitResult result;
    result.runId = s.text(0);
    result.score = static_cast<std::int32_t>(s.integer(2));
    if (s.text(1) != playerId) {
        result.kind = Store::SubmitResult::Kind::taken;
        return result;
    }
    result.kind = Store::SubmitResult::Kind::repeated;
    if (auto standing = standingOf(db, board, playerId)) {
        result.standing = *standing;
    }
    return result;
}

} // namespace

// Lends a connection for a scope and hands it back at the end. Declare it before the transaction
// and statements that use it, so that they are gone before another thread can get the connection.
// A moved-from Reader holds null and returns nothing.
class SqliteStore::Reader {
public:
    Reader(SqliteStore& store, std::unique_ptr<Connection> c) : store_(store), c_(std::move(c)) {}
    ~Reader() {
        if (c_) {
            store_.giveBack(std::move(c_));
        }
    }
    Reader(Reader&& other) noexcept : store_(other.store_), c_(std::move(other.c_)) {}
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    Reader& operator=(Reader&&) = delete;
    [[nodiscard]] sqlite3* db() const { return c_->db; }

private:
    SqliteStore& store_;
    std::unique_ptr<Connection> c_;
};

// Opens the writer and brings the schema up to date. Readers are opened later, on demand, when the
// file and its tables exist.
SqliteStore::SqliteStore(const std::string& path, std::size_t readers)
    : path_(path), maxReaders_(std::max<std::size_t>(1, readers)) {
    // SQLite's memory statistics take one global lock on every allocation,
    // which serialises the reader connections (20 times fewer pages a second
    // at 16 threads). It can only be turned off before SQLite starts; if it
    // has started already, the call is refused and nothing changes.
    static std::once_flag once;
    // The setting is process-wide and sqlite3_config is not thread-safe, hence once for all
    // stores.
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    writer_ = openConnection(true);
    sqlite3* db = writer_->db;
    exec(db, "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, "
             "applied_ms INTEGER NOT NULL)");
    {
        // The inner block finalizes this query before the migrations start, since an open read can
        // make a schema change fail as locked.
        Stmt newest(db, "SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
        // Taking the last entry as the newest relies on the list being in ascending version order.
        // A file at version 5 with a server that knows 4 is refused before a migration runs.
        const auto known = Migrations::sqlite().empty() ? 0 : Migrations::sqlite().back().version;
        if (newest.step() && newest.integer(0) > known) {
            throw Store::Error(fmt::format("sqlite: {} is at schema version {}, newer than this server's {}",
                                           path_, newest.integer(0), known));
        }
    }
    for (const auto& m : Migrations::sqlite()) {
        // Each migration commits together with its row in schema_migrations, so an interrupted
        // start leaves both or neither. The check is made under the write lock: a second process
        // starting on the same file waits, then finds the row and skips.
        Transaction t(db, "BEGIN IMMEDIATE");
        Stmt has(db, "SELECT 1 FROM schema_migrations WHERE version = ?1");
        has.bind(1, m.version);
        if (has.step()) {
            continue;
        }
        exec(db, std::string(m.sql).c_str());
        Stmt mark(db, "INSERT INTO schema_migrations (version, name, applied_ms) VALUES (?1, ?2, ?3)");
        mark.bind(1, m.version).bind(2, std::string(m.name)).bind(3, nowMs()).run();
        t.commit();
    }
}

// Defined here because destroying the owned connections needs the complete Connection type.
SqliteStore::~SqliteStore() = default;

std::unique_ptr<SqliteStore::Connection> SqliteStore::openConnection(bool writer) const {
    auto c = std::make_unique<Connection>();
    // NOMUTEX turns off SQLite's own lock on the connection, so one thread at a time may use it;
    // writeMutex_ and the pool see to that. Only the writer may create the file.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (writer ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path_.c_str(), &c->db, flags, nullptr) != SQLITE_OK) {
        fail(c->db, fmt::format("cannot open {}", path_));
    }
    // Waits up to 5 seconds for a lock held elsewhere before the call fails as busy.
    sqlite3_busy_timeout(c->db, 5000);
    sqlite3_extended_result_codes(c->db, 1);
    // Reading the header here turns a file that is no database into an error now.
    exec(c->db, "PRAGMA foreign_keys = ON");
    if (writer) {
        Stmt mode(c->db, "PRAGMA journal_mode = WAL");
        if (!mode.step() || mode.text(0) != "wal") {
            throw Store::Error(fmt::format("sqlite: {} cannot be put in WAL mode", path_));
        }
        // FULL syncs the log at each commit, so an accepted run is meant to outlast a power cut.
        exec(c->db, "PRAGMA synchronous = FULL");
    } else {
        exec(c->db, "PRAGMA query_only = ON");
    }
    return c;
}

// Takes an idle connection, else opens one below the limit, else waits. The loop checks again
// after each wake-up, since another thread may have been quicker. A thread must not borrow a
// second reader while it holds one: with a limit of 1 it would wait for itself.
SqliteStore::Reader SqliteStore::borrowReader() {
    std::unique_lock lock(readersMutex_);
    for (;;) {
        if (!idleReaders_.empty()) {
            auto c = std::move(idleReaders_.back());
            idleReaders_.pop_back();
            return Reader(*this, std::move(c));
        }
        if (openReaders_ < maxReaders_) {
            // The slot is counted before the lock is released, so other threads cannot pass the
            // limit while the file is being opened.
            ++openReaders_;
            lock.unlock();
            try {
                return Reader(*this, openConnection(false));
            } catch (...) {
                // A failed open gives its slot back and wakes a waiter, which could otherwise
                // sleep on although a slot is free.
                lock.lock();
                --openReaders_;
                readerFree_.notify_one();
                throw;
            }
        }
        readerFree_.wait(lock);
    }
}

// The connection stays open, so openReaders_ counts idle and lent ones alike and does not change
// here.
void SqliteStore::giveBack(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(readersMutex_);
    idleReaders_.push_back(std::move(connection));
    readerFree_.notify_one();
}

bool SqliteStore::createPlayer(const std::string& id, const std::string& name, const std::string& tokenHash,
                               std::int64_t createdMs) {
    std::lock_guard lock(writeMutex_);
    sqlite3* db = writer_->db;
    Transaction t(db, "BEGIN IMMEDIATE");
    // RETURNING yields a row only when one was inserted; a clash on a unique column leaves the
    // table as it was and gives false.
    Stmt s(db, "INSERT INTO players (id, name, token_hash, created_ms) VALUES (?1, ?2, ?3, ?4) "
               "ON CONFLICT DO NOTHING RETURNING id");
    s.bind(1, id).bind(2, name).bind(3, tokenHash).bind(4, createdMs);
    const bool made = s.step();
    s.run();
    t.commit();
    return made;
}

std::optional<Store::Player> SqliteStore::playerByTokenHash(const std::string& tokenHash) {
    Reader r = borrowReader();
    // A single SELECT is a snapshot in itself, so no transaction is needed.
    Stmt s(r.db(), "SELECT id, name FROM players WHERE token_hash = ?1");
    s.bind(1, tokenHash);
    if (!s.step()) {
        return std::nullopt;
    }
    return Player{s.text(0), s.text(1)};
}

bool SqliteStore::renamePlayer(const std::string& id, const std::string& name) {
    std::lock_guard lock(writeMutex_);
    sqlite3* db = writer_->db;
    Transaction t(db, "BEGIN IMMEDIATE");
    Stmt s(db, "UPDATE players SET name = ?2 WHERE id = ?1");
    s.bind(1, id).bind(2, name).run();
    // SQLite counts the rows matched, even if the name stays the same, so false means there is no
    // such player.
    const bool changed = sqlite3_changes(db) > 0;
    t.commit();
    return changed;
}

Store::SubmitResult SqliteStore::submitRun(const NewRun& run) {
    // Refused before the lock is taken, as the score goes into the sort key.
    if (run.score < 0 || run.score > kMaxScore) {
        throw std::invalid_argument(fmt::format("score {} is outside 0..{}", run.score, kMaxScore));
    }
    std::lock_guard lock(writeMutex_);
    sqlite3* db = writer_->db;
    Transaction t(db, "BEGIN IMMEDIATE");
    // Inserting first and looking at the outcome decides in one step whether the run is new. Only
    // a clash on board and fingerprint is passed over; another broken constraint still throws.
    Stmt insert(db, "INSERT INTO runs (id, board, player_id, score, steps, fingerprint, record, accepted_ms) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT (board, fingerprint) DO NOTHING "
                    "RETURNING seq");
    insert.bind(1, run.id).bind(2, run.board).bind(3, run.playerId).bind(4, run.score).bind(5, run.steps);
    insert.bind(6, run.fingerprint).bind(7, run.record).bind(8, run.acceptedMs);
    if (!insert.step()) {
        auto earlier = existingRun(db, run.board, run.fingerprint, run.playerId);
        if (!earlier) {
            throw Store::Error("sqlite: a run conflicted with none");
        }
        // Leaves without a commit; the rollback loses nothing, as no row was inserted.
        return *earlier;
    }
    // Must be read before run() steps past the row.
    const std::int64_t seq = insert.integer(0);
    insert.run();
    const std::int64_t key = sortKey(run.score, seq);

    SubmitResult result;
    result.runId = run.id;
    result.score = run.score;
    Stmt entry(db, "SELECT score FROM board_entries WHERE board = ?1 AND player_id = ?2");
    entry.bind(1, run.board).bind(2, run.playerId);
    if (!entry.step()) {
        Stmt add(db, "INSERT INTO board_entries (board, player_id, score, sort_key, run_id, achieved_ms) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        add.bind(1, run.board).bind(2, run.playerId).bind(3, run.score).bind(4, key).bind(5, run.id);
        add.bind(6, run.acceptedMs).run();
        addPlayers(db, run.board, run.score, 1);
        result.newBest = true;
    } else if (const auto old = static_cast<std::int32_t>(entry.integer(0)); run.score > old) {
        // Only a strictly higher score gets here; an equal one keeps the older run and its place.
        Stmt up(db, "UPDATE board_entries SET score = ?3, sort_key = ?4, run_id = ?5, achieved_ms = ?6 "
                    "WHERE board = ?1 AND player_id = ?2");
        up.bind(1, run.board).bind(2, run.playerId).bind(3, run.score).bind(4, key).bind(5, run.id);
        up.bind(6, run.acceptedMs).run();
        // Going from 80 to 90 lowers the count at 80 and raises the one at 90, so the board's size
        // stays the same.
        addPlayers(db, run.board, old, -1);
        addPlayers(db, run.board, run.score, 1);
        result.newBest = true;
    }
    // Read before the commit but on the same connection, so it includes the changes above. After a
    // lower score it still describes the older best.
    if (auto standing = standingOf(db, run.board, run.playerId)) {
        result.standing = *standing;
    }
    t.commit();
    return result;
}

std::optional<Store::SubmitResult>
SqliteStore::findRun(const std::string& board, const std::string& fingerprint, const std::string& playerId) {
    Reader r = borrowReader();
    // The run and the standing come from one snapshot; having written nothing, the transaction may
    // end in a rollback.
    Transaction t(r.db(), "BEGIN");
    return existingRun(r.db(), board, fingerprint, playerId);
}

Store::Page SqliteStore::top(const std::string& board, std::int64_t limit, std::int64_t offset) {
    Reader r = borrowReader();
    sqlite3* db = r.db();
    Transaction t(db, "BEGIN");
    Page page;
    page.of = boardSize(db, board);
    // Such a page has no entries but still tells the board's size. A negative limit has to stop
    // here, since SQLite reads it as no limit; the offset check ensures the walk below ends inside
    // a score.
    if (limit <= 0 || offset < 0 || offset >= page.of) {
        return page;
    }
    // Skip whole scores through the counts, then the rest inside one score.
    std::int32_t startScore = 0;
    std::int64_t skip = offset;
    // With two players at 90 and four at 80, offset 5 passes the 90s, leaves skip at 3 and stops
    // at 80. The query then starts at the first 80, skips three and returns rank 6 first.
    Stmt scores(db, "SELECT score, players FROM board_scores WHERE board = ?1 ORDER BY score DESC");
    scores.bind(1, board);
    while (scores.step()) {
        const std::int64_t players = scores.integer(1);
        startScore = static_cast<std::int32_t>(scores.integer(0));
        if (skip < players) {
            break;
        }
        skip -= players;
    }
    // The formatted text is a temporary that lives until the constructor has compiled it. The page
    // may run on into lower scores.
    Stmt s(db,
           fmt::format("{} WHERE e.board = ?1 AND e.sort_key >= ?2 ORDER BY e.sort_key LIMIT ?3 OFFSET ?4",
                       kEntryColumns)
               .c_str());
    s.bind(1, board).bind(2, firstKeyOf(startScore)).bind(3, limit).bind(4, skip);
    page.entries = readEntries(s, offset + 1);
    return page;
}

std::optional<Store::Page> SqliteStore::around(const std::string& board, const std::string& playerId,
                                               std::int64_t n) {
    Reader r = borrowReader();
    sqlite3* db = r.db();
    Transaction t(db, "BEGIN");
    Stmt mine(db, "SELECT score, sort_key FROM board_entries WHERE board = ?1 AND player_id = ?2");
    mine.bind(1, board).bind(2, playerId);
    if (!mine.step()) {
        return std::nullopt;
    }
    const auto score = static_cast<std::int32_t>(mine.integer(0));
    const std::int64_t key = mine.integer(1);
    const std::int64_t rank = rankOf(db, board, score, key);
    // A negative n counts as 0 and gives the player alone.
    n = std::max<std::int64_t>(0, n);

    Page page;
    page.of = boardSize(db, board);
    // Descending order picks the nearest n above the player; they are then turned round into board
    // order. The ranks from readEntries() are placeholders until then.
    Stmt above(db, fmt::format("{} WHERE e.board = ?1 AND e.sort_key < ?2 ORDER BY e.sort_key DESC LIMIT ?3",
                               kEntryColumns)
                       .c_str());
    above.bind(1, board).bind(2, key).bind(3, n);
    auto before = readEntries(above, 0);
    std::reverse(before.begin(), before.end());
    // At rank 10 with three rows above, these get 7, 8 and 9. At rank 2 there is only one row,
    // with rank 1.
    const auto firstRank = rank - static_cast<std::int64_t>(before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        before[i].rank = firstRank + static_cast<std::int64_t>(i);
    }
    Stmt below(db, fmt::format("{} WHERE e.board = ?1 AND e.sort_key >= ?2 ORDER BY e.sort_key LIMIT ?3",
                               kEntryColumns)
                       .c_str());
    // One more than n, because the player's own entry matches too and comes first.
    below.bind(1, board).bind(2, key).bind(3, n + 1);
    auto after = readEntries(below, rank);
    page.entries = std::move(before);
    page.entries.insert(page.entries.end(), after.begin(), after.end());
    return page;
}

std::optional<Store::Standing> SqliteStore::standing(const std::string& board, const std::string& playerId) {
    Reader r = borrowReader();
    Transaction t(r.db(), "BEGIN");
    return standingOf(r.db(), board, playerId);
}

std::optional<Store::StoredRun> SqliteStore::run(const std::string& id) {
    Reader r = borrowReader();
    // The name comes from the players table, so a run shows its player's present name, even after
    // a rename.
    Stmt s(r.db(), "SELECT r.id, r.board, r.player_id, p.name, r.score, r.steps, r.record, r.accepted_ms "
                   "FROM runs r JOIN players p ON p.id = r.player_id WHERE r.id = ?1");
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
    return run;
}

// The first candidate stored under a name wins, and later callers get that value whatever they
// offer. Processes sharing the file therefore agree on it.
std::string SqliteStore::secret(const std::string& name, const std::string& candidate) {
    std::lock_guard lock(writeMutex_);
    sqlite3* db = writer_->db;
    Transaction t(db, "BEGIN IMMEDIATE");
    Stmt put(db, "INSERT INTO server_secrets (name, value) VALUES (?1, ?2) ON CONFLICT DO NOTHING");
    put.bind(1, name).bind(2, candidate).run();
    Stmt get(db, "SELECT value FROM server_secrets WHERE name = ?1");
    get.bind(1, name);
    if (!get.step()) {
        throw Store::Error("sqlite: a stored secret vanished");
    }
    std::string value = get.text(0);
    t.commit();
    return value;
}

// The count gives a row even for an empty table, so false comes from a caught error. It borrows
// like other reads and waits while all readers are lent out.
bool SqliteStore::healthy() {
    try {
        Reader r = borrowReader();
        Stmt s(r.db(), "SELECT COUNT(*) FROM schema_migrations");
        return s.step();
    } catch (const Store::Error&) {
        return false;
    }
}

// Asks the file, not the list of migrations built into the server.
int SqliteStore::schemaVersion() {
    Reader r = borrowReader();
    Stmt s(r.db(), "SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    return s.step() ? static_cast<int>(s.integer(0)) : 0;
}

} // namespace glintway::server
