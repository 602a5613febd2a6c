#include "server/SqliteStore.hpp"

#include "server/Migrations.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <tuple>
#include <utility>

namespace glintway::server {

struct SqliteStore::Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close_v2(db); }
};

namespace {

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw Store::Error(
        fmt::format("sqlite: {}: {}", what, db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
}

// A prepared statement with bound parameters; finalized on scope exit.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            fail(db, "prepare");
        }
    }
    ~Stmt() { sqlite3_finalize(stmt_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int i, std::int64_t v) {
        check(sqlite3_bind_int64(stmt_, i, v));
        return *this;
    }
    Stmt& bind(int i, const std::string& v) {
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
    void run() {
        while (step()) {
        }
    }
    [[nodiscard]] std::int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
    [[nodiscard]] std::string text(int col) const {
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
        std::string text = message != nullptr ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw Store::Error(fmt::format("sqlite: {}", text));
    }
}

// A transaction that rolls back unless committed.
class Transaction {
public:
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

std::int64_t boardSize(sqlite3* db, const std::string& board) {
    Stmt s(db, "SELECT COALESCE(SUM(players), 0) FROM board_scores WHERE board = ?1");
    s.bind(1, board);
    return s.step() ? s.integer(0) : 0;
}

std::int64_t rankOf(sqlite3* db, const std::string& board, std::int32_t score, std::int64_t key) {
    Stmt above(db, "SELECT COALESCE(SUM(players), 0) FROM board_scores WHERE board = ?1 AND score > ?2");
    above.bind(1, board).bind(2, score);
    const std::int64_t higher = above.step() ? above.integer(0) : 0;
    Stmt ties(db, "SELECT COUNT(*) FROM board_entries WHERE board = ?1 AND sort_key >= ?2 AND sort_key < ?3");
    ties.bind(1, board).bind(2, Store::firstKeyOf(score)).bind(3, key);
    const std::int64_t earlier = ties.step() ? ties.integer(0) : 0;
    return higher + earlier + 1;
}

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

void addPlayers(sqlite3* db, const std::string& board, std::int32_t score, std::int64_t delta) {
    Stmt up(db, "INSERT INTO board_scores (board, score, players) VALUES (?1, ?2, ?3) "
                "ON CONFLICT (board, score) DO UPDATE SET players = players + excluded.players");
    up.bind(1, board).bind(2, score).bind(3, delta).run();
    if (delta < 0) {
        Stmt clean(db, "DELETE FROM board_scores WHERE board = ?1 AND score = ?2 AND players <= 0");
        clean.bind(1, board).bind(2, score).run();
    }
}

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

SqliteStore::SqliteStore(const std::string& path, std::size_t readers)
    : path_(path), maxReaders_(std::max<std::size_t>(1, readers)) {
    // SQLite's memory statistics take one global lock on every allocation,
    // which serialises the reader connections (20 times fewer pages a second
    // at 16 threads). It can only be turned off before SQLite starts; if it
    // has started already, the call is refused and nothing changes.
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    writer_ = openConnection(true);
    sqlite3* db = writer_->db;
    exec(db, "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, "
             "applied_ms INTEGER NOT NULL)");
    {
        Stmt newest(db, "SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
        const auto known = Migrations::sqlite().empty() ? 0 : Migrations::sqlite().back().version;
        if (newest.step() && newest.integer(0) > known) {
            throw Store::Error(fmt::format("sqlite: {} is at schema version {}, newer than this server's {}",
                                           path_, newest.integer(0), known));
        }
    }
    for (const auto& m : Migrations::sqlite()) {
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

SqliteStore::~SqliteStore() = default;

std::unique_ptr<SqliteStore::Connection> SqliteStore::openConnection(bool writer) const {
    auto c = std::make_unique<Connection>();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (writer ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path_.c_str(), &c->db, flags, nullptr) != SQLITE_OK) {
        fail(c->db, fmt::format("cannot open {}", path_));
    }
    sqlite3_busy_timeout(c->db, 5000);
    sqlite3_extended_result_codes(c->db, 1);
    // Reading the header here turns a file that is no database into an error now.
    exec(c->db, "PRAGMA foreign_keys = ON");
    if (writer) {
        Stmt mode(c->db, "PRAGMA journal_mode = WAL");
        if (!mode.step() || mode.text(0) != "wal") {
            throw Store::Error(fmt::format("sqlite: {} cannot be put in WAL mode", path_));
        }
        exec(c->db, "PRAGMA synchronous = FULL");
    } else {
        exec(c->db, "PRAGMA query_only = ON");
    }
    return c;
}

SqliteStore::Reader SqliteStore::borrowReader() {
    std::unique_lock lock(readersMutex_);
    for (;;) {
        if (!idleReaders_.empty()) {
            auto c = std::move(idleReaders_.back());
            idleReaders_.pop_back();
            return Reader(*this, std::move(c));
        }
        if (openReaders_ < maxReaders_) {
            ++openReaders_;
            lock.unlock();
            try {
                return Reader(*this, openConnection(false));
            } catch (...) {
                lock.lock();
                --openReaders_;
                readerFree_.notify_one();
                throw;
            }
        }
        readerFree_.wait(lock);
    }
}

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
    const bool changed = sqlite3_changes(db) > 0;
    t.commit();
    return changed;
}

Store::SubmitResult SqliteStore::submitRun(const NewRun& run) {
    if (run.score < 0 || run.score > kMaxScore) {
        throw std::invalid_argument(fmt::format("score {} is outside 0..{}", run.score, kMaxScore));
    }
    std::lock_guard lock(writeMutex_);
    sqlite3* db = writer_->db;
    Transaction t(db, "BEGIN IMMEDIATE");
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
        return *earlier;
    }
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
        Stmt up(db, "UPDATE board_entries SET score = ?3, sort_key = ?4, run_id = ?5, achieved_ms = ?6 "
                    "WHERE board = ?1 AND player_id = ?2");
        up.bind(1, run.board).bind(2, run.playerId).bind(3, run.score).bind(4, key).bind(5, run.id);
        up.bind(6, run.acceptedMs).run();
        addPlayers(db, run.board, old, -1);
        addPlayers(db, run.board, run.score, 1);
        result.newBest = true;
    }
    if (auto standing = standingOf(db, run.board, run.playerId)) {
        result.standing = *standing;
    }
    t.commit();
    return result;
}

std::optional<Store::SubmitResult>
SqliteStore::findRun(const std::string& board, const std::string& fingerprint, const std::string& playerId) {
    Reader r = borrowReader();
    Transaction t(r.db(), "BEGIN");
    return existingRun(r.db(), board, fingerprint, playerId);
}

Store::Page SqliteStore::top(const std::string& board, std::int64_t limit, std::int64_t offset) {
    Reader r = borrowReader();
    sqlite3* db = r.db();
    Transaction t(db, "BEGIN");
    Page page;
    page.of = boardSize(db, board);
    if (limit <= 0 || offset < 0 || offset >= page.of) {
        return page;
    }
    // Skip whole scores through the counts, then the rest inside one score.
    std::int32_t startScore = 0;
    std::int64_t skip = offset;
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
    n = std::max<std::int64_t>(0, n);

    Page page;
    page.of = boardSize(db, board);
    Stmt above(db, fmt::format("{} WHERE e.board = ?1 AND e.sort_key < ?2 ORDER BY e.sort_key DESC LIMIT ?3",
                               kEntryColumns)
                       .c_str());
    above.bind(1, board).bind(2, key).bind(3, n);
    auto before = readEntries(above, 0);
    std::reverse(before.begin(), before.end());
    const auto firstRank = rank - static_cast<std::int64_t>(before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        before[i].rank = firstRank + static_cast<std::int64_t>(i);
    }
    Stmt below(db, fmt::format("{} WHERE e.board = ?1 AND e.sort_key >= ?2 ORDER BY e.sort_key LIMIT ?3",
                               kEntryColumns)
                       .c_str());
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

bool SqliteStore::healthy() {
    try {
        Reader r = borrowReader();
        Stmt s(r.db(), "SELECT COUNT(*) FROM schema_migrations");
        return s.step();
    } catch (const Store::Error&) {
        return false;
    }
}

int SqliteStore::schemaVersion() {
    Reader r = borrowReader();
    Stmt s(r.db(), "SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    return s.step() ? static_cast<int>(s.integer(0)) : 0;
}

// --- Run tickets, review and moderation ------------------------------------------

namespace {

constexpr const char* kRunRowColumns =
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
        row.status = s.text(8);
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
    t.seed = std::stoull(s.text(3));
    t.issuedMs = s.integer(4);
    t.expiresMs = s.integer(5);
    if (!s.text(6).empty()) {
        t.spentMs = s.integer(6);
    }
    t.outcome = s.text(7);
    t.runId = s.text(8);
    return t;
}

constexpr const char* kTicketColumns =
    "SELECT ticket, player_id, board, seed, issued_ms, expires_ms, "
    "COALESCE(spent_ms, ''), outcome, COALESCE(run_id, '') FROM run_tickets ";

void writeAudit(sqlite3* db, const std::string& target, const Store::Note& note, const std::string& changed) {
    Stmt s(
        db,
        "INSERT INTO moderation_audit (at_ms, command, target, reason, changed) VALUES (?1, ?2, ?3, ?4, ?5)");
    s.bind(1, note.atMs).bind(2, note.command).bind(3, target).bind(4, note.reason).bind(5, changed).run();
}

// Makes the player's entry on the board their best listed run (the earliest
// of their best score), or none when they have none or are banned. Returns
// the entry's run id after ("" for none).
std::string rebuildEntry(sqlite3* db, const std::string& board, const std::string& playerId) {
    std::optional<std::tuple<std::int32_t, std::int64_t, std::string, std::int64_t>> best;
    Stmt find(db,
              "SELECT r.score, r.seq, r.id, r.accepted_ms FROM runs r JOIN players p ON p.id = r.player_id "
              "WHERE r.board = ?1 AND r.player_id = ?2 AND r.status = 'listed' AND p.banned = 0 "
              "ORDER BY r.score DESC, r.seq LIMIT 1");
    find.bind(1, board).bind(2, playerId);
    if (find.step()) {
        best.emplace(static_cast<std::int32_t>(find.integer(0)), find.integer(1), find.text(2),
                     find.integer(3));
    }
    Stmt now(db, "SELECT score, run_id FROM board_entries WHERE board = ?1 AND player_id = ?2");
    now.bind(1, board).bind(2, playerId);
    std::optional<std::pair<std::int32_t, std::string>> current;
    if (now.step()) {
        current.emplace(static_cast<std::int32_t>(now.integer(0)), now.text(1));
    }
    if (current && best && current->second == std::get<2>(*best)) {
        return current->second;
    }
    if (current) {
        Stmt drop(db, "DELETE FROM board_entries WHERE board = ?1 AND player_id = ?2");
        drop.bind(1, board).bind(2, playerId).run();
        addPlayers(db, board, current->first, -1);
    }
    if (!best) {
        return {};
    }
    const auto& [score, seq, id, achieved] = *best;
    Stmt add(db, "INSERT INTO board_entries (board, player_id, score, sort_key, run_id, achieved_ms) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    add.bind(1, board).bind(2, playerId).bind(3, score).bind(4, Store::sortKey(score, seq)).bind(5, id);
    add.bind(6, achieved).run();
    addPlayers(db, board, score, 1);
    return id;
}

std::optional<Store::ReviewedResult> reviewedExisting(sqlite3* db, const std::string& board,
                                                      const std::string& fingerprint,
                                                      const std::string& playerId) {
    Stmt s(db, "SELECT id, player_id, score, status FROM runs WHERE board = ?1 AND fingerprint = ?2");
    s.bind(1, board).bind(2, fingerprint);
    if (!s.step()) {
        return std::nullopt;
    }
    Store::ReviewedResult r;
    r.submit.runId = s.text(0);
    r.submit.score = static_cast<std::int32_t>(s.integer(2));
    const std::string status = s.text(3);
    if (status == "removed") {
        r.kind = Store::ReviewedResult::Kind::removed;
    } else if (s.text(1) != playerId) {
        r.kind = Store::ReviewedResult::Kind::taken;
    } else {
        r.kind = Store::ReviewedResult::Kind::repeated;
        r.held = status == "held";
        r.submit.kind = Store::SubmitResult::Kind::repeated;
        if (auto standing = standingOf(db, board, playerId); standing && !r.held) {
            r.submit.standing = *standing;
        }
    }
    return r;
}

// The boards a player has runs on.
std::vector<std::string> boardsOf(sqlite3* db, const std::string& playerId) {
    Stmt s(db, "SELECT DISTINCT board FROM runs WHERE player_id = ?1 ORDER BY board");
    s.bind(1, playerId);
    std::vector<std::string> boards;
    while (s.step()) {
        boards.push_back(s.text(0));
    }
    return boards;
}

} // namespace

bool SqliteStore::issueTicket(const Ticket& ticket, std::size_t keepOpen, std::int64_t forgetBeforeMs) {
    std::lock_guard lock(writeMutex_);
    sqlite3* db = writer_->db;
    Transaction t(db, "BEGIN IMMEDIATE");
    Stmt forget(db, "DELETE FROM run_tickets WHERE expires_ms < ?1");
    forget.bind(1, forgetBeforeMs).run();
    Stmt replace(
        db, "UPDATE run_tickets SET spent_ms = ?3, outcome = 'replaced' WHERE player_id = ?1 AND board = ?2 "
            "AND spent_ms IS NULL AND ticket NOT IN (SELECT ticket FROM run_tickets WHERE player_id = ?1 "
            "AND board = ?2 AND spent_ms IS NULL ORDER BY issued_ms DESC, rowid DESC LIMIT ?4)");
    replace.bind(1, ticket.playerId).bind(2, ticket.board).bind(3, ticket.issuedMs);
    replace.bind(4, static_cast<std::int64_t>(keepOpen > 0 ? keepOpen - 1 : 0)).run();
    Stmt add(db, "INSERT INTO run_tickets (ticket, player_id, board, seed, issued_ms, expires_ms) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT DO NOTHING RETURNING ticket");
    add.bind(1, ticket.id)
        .bind(2, ticket.playerId)
        .bind(3, ticket.board)
        .bind(4, std::to_string(ticket.seed));
    add.bind(5, ticket.issuedMs).bind(6, ticket.expiresMs);
    if (!add.step()) {
        return false; // rolled back
    }
    add.run();
    t.commit();
    return true;
}

std::optional<Store::Ticket> SqliteStore::ticket(const std::string& id) {
    Reader r = borrowReader();
    Stmt s(r.db(), fmt::format("{} WHERE ticket = ?1", kTicketColumns).c_str());
    s.bind(1, id);
    if (!s.step()) {
        return std::nullopt;
    }
    return readTicket(s);
}

bool SqliteStore::spendTicket(const std::string& id, const std::string& outcome, std::int64_t nowMs) {
    std::lock_guard lock(writeMutex_);
    sqlite3* db = writer_->db;
    Transaction t(db, "BEGIN IMMEDIATE");
    Stmt s(db, "UPDATE run_tickets SET spent_ms = ?2, outcome = ?3 WHERE ticket = ?1 AND spent_ms IS NULL");
    s.bind(1, id).bind(2, nowMs).bind(3, outcome).run();
    const bool spent = sqlite3_changes(db) > 0;
    t.commit();
    return spent;
}

Store::ReviewedResult SqliteStore::submitReviewedRun(const ReviewedRun& reviewed) {
    const NewRun& run = reviewed.run;
    if (run.score < 0 || run.score > kMaxScore) {
        throw std::invalid_argument(fmt::format("score {} is outside 0..{}", run.score, kMaxScore));
    }
    std::lock_guard lock(writeMutex_);
    sqlite3* db = writer_->db;
    Transaction t(db, "BEGIN IMMEDIATE");
    ReviewedResult result;
    if (!reviewed.ticket.empty()) {
        Stmt ticket(db,
                    "SELECT spent_ms IS NOT NULL, COALESCE(run_id, '') FROM run_tickets WHERE ticket = ?1");
        ticket.bind(1, reviewed.ticket);
        const bool known = ticket.step();
        if (!known || ticket.integer(0) != 0) {
            // Spent by this very run (a retry after a lost answer): its first answer.
            if (known && !ticket.text(1).empty()) {
                if (auto earlier = reviewedExisting(db, run.board, run.fingerprint, run.playerId);
                    earlier && earlier->kind == ReviewedResult::Kind::repeated &&
                    earlier->submit.runId == ticket.text(1)) {
                    return *earlier;
                }
            }
            result.kind = ReviewedResult::Kind::ticketSpent;
            return result;
        }
    }
    Stmt insert(
        db, "INSERT INTO runs (id, board, player_id, score, steps, fingerprint, record, accepted_ms, status, "
            "ticket, review) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, NULLIF(?10, ''), ?11) "
            "ON CONFLICT (board, fingerprint) DO NOTHING RETURNING seq");
    insert.bind(1, run.id).bind(2, run.board).bind(3, run.playerId).bind(4, run.score).bind(5, run.steps);
    insert.bind(6, run.fingerprint).bind(7, run.record).bind(8, run.acceptedMs);
    insert.bind(9, std::string(reviewed.held ? "held" : "listed"))
        .bind(10, reviewed.ticket)
        .bind(11, reviewed.review);
    if (!insert.step()) {
        auto earlier = reviewedExisting(db, run.board, run.fingerprint, run.playerId);
        if (!earlier) {
            throw Store::Error("sqlite: a run conflicted with none");
        }
        return *earlier;
    }
    insert.run();
    if (!reviewed.ticket.empty()) {
        Stmt spend(db, "UPDATE run_tickets SET spent_ms = ?2, outcome = ?3, run_id = ?4 WHERE ticket = ?1");
        spend.bind(1, reviewed.ticket).bind(2, run.acceptedMs);
        spend.bind(3, std::string(reviewed.held ? "held" : "listed")).bind(4, run.id).run();
    }
    result.held = reviewed.held;
    result.submit.runId = run.id;
    result.submit.score = run.score;
    if (!reviewed.held) {
        Stmt before(db, "SELECT run_id FROM board_entries WHERE board = ?1 AND player_id = ?2");
        before.bind(1, run.board).bind(2, run.playerId);
        const std::string was = before.step() ? before.text(0) : std::string();
        result.submit.newBest = rebuildEntry(db, run.board, run.playerId) == run.id && was != run.id;
        if (auto standing = standingOf(db, run.board, run.playerId)) {
            result.submit.standing = *standing;
        }
    }
    t.commit();
    return result;
}

std::optional<Store::ReviewedResult> SqliteStore::findReviewedRun(const std::string& board,
                                                                  const std::string& fingerprint,
                                                                  const std::string& playerId) {
    Reader r = borrowReader();
    Transaction t(r.db(), "BEGIN");
    return reviewedExisting(r.db(), board, fingerprint, playerId);
}

std::optional<Store::Trust> SqliteStore::trustOf(const std::string& playerId) {
    Reader r = borrowReader();
    Stmt s(r.db(), "SELECT banned, removed_runs FROM players WHERE id = ?1");
    s.bind(1, playerId);
    if (!s.step()) {
        return std::nullopt;
    }
    return Trust{s.integer(0) != 0, s.integer(1)};
}

std::string SqliteStore::runStatus(const std::string& runId) {
    Reader r = borrowReader();
    Stmt s(r.db(), "SELECT status FROM runs WHERE id = ?1");
    s.bind(1, runId);
    return s.step() ? s.text(0) : std::string();
}

std::optional<Store::Refusal> SqliteStore::refusal(const std::string& digest) {
    Reader r = borrowReader();
    Stmt s(r.db(), "SELECT reason, message FROM refused_records WHERE digest = ?1");
    s.bind(1, digest);
    if (!s.step()) {
        return std::nullopt;
    }
    return Refusal{s.text(0), s.text(1)};
}

void SqliteStore::rememberRefusal(const std::string& digest, const Refusal& refusal, std::int64_t nowMs,
                                  std::int64_t forgetBeforeMs) {
    std::lock_guard lock(writeMutex_);
    sqlite3* db = writer_->db;
    Transaction t(db, "BEGIN IMMEDIATE");
    Stmt forget(db, "DELETE FROM refused_records WHERE refused_ms < ?1");
    forget.bind(1, forgetBeforeMs).run();
    Stmt put(db, "INSERT INTO refused_records (digest, reason, message, refused_ms) VALUES (?1, ?2, ?3, ?4) "
                 "ON CONFLICT (digest) DO UPDATE SET refused_ms = excluded.refused_ms");
    put.bind(1, digest).bind(2, refusal.reason).bind(3, refusal.message).bind(4, nowMs).run();
    t.commit();
}

std::vector<Store::LegacyRun> SqliteStore::legacyFingerprints(std::size_t limit) {
    Reader r = borrowReader();
    Stmt s(r.db(),
           "SELECT id, record FROM runs WHERE fingerprint LIKE 'seed:%' OR fingerprint LIKE 'inputs:%' "
           "ORDER BY seq LIMIT ?1");
    s.bind(1, static_cast<std::int64_t>(limit));
    std::vector<LegacyRun> runs;
    while (s.step()) {
        runs.push_back({s.text(0), s.text(1)});
    }
    return runs;
}

std::string SqliteStore::rewriteFingerprint(const std::string& runId, const std::string& fingerprint) {
    std::lock_guard lock(writeMutex_);
    sqlite3* db = writer_->db;
    Transaction t(db, "BEGIN IMMEDIATE");
    Stmt mine(db, "SELECT board, seq FROM runs WHERE id = ?1");
    mine.bind(1, runId);
    if (!mine.step()) {
        return {};
    }
    const std::string board = mine.text(0);
    const std::int64_t seq = mine.integer(1);
    Stmt other(db, "SELECT id, seq FROM runs WHERE board = ?1 AND fingerprint = ?2 AND id <> ?3");
    other.bind(1, board).bind(2, fingerprint).bind(3, runId);
    std::string original;
    std::string copy = runId;
    if (other.step()) {
        original = other.text(0);
        if (other.integer(1) > seq) {
            std::swap(original, copy); // the later of the two is the copy
        }
    }
    if (!original.empty()) {
        // The copy first, so the fingerprint is free for the original.
        Stmt hold(
            db, "UPDATE runs SET fingerprint = ?2 || '/' || id, status = 'held', review = ?3 WHERE id = ?1");
        hold.bind(1, copy).bind(2, fingerprint);
        hold.bind(3, fmt::format("plays as run {} does (found when its fingerprint was rewritten)", original))
            .run();
        Stmt owner(db, "SELECT player_id FROM runs WHERE id = ?1");
        owner.bind(1, copy);
        if (owner.step()) {
            (void)rebuildEntry(db, board, owner.text(0));
        }
    }
    if (original.empty() || copy != runId) {
        Stmt set(db, "UPDATE runs SET fingerprint = ?2 WHERE id = ?1");
        set.bind(1, runId).bind(2, fingerprint).run();
    }
    t.commit();
    return original;
}

std::vector<Store::RunRow> SqliteStore::heldRuns(std::size_t limit) {
    Reader r = borrowReader();
    Stmt s(r.db(), fmt::format("{} WHERE r.status = 'held' ORDER BY r.seq LIMIT ?1", kRunRowColumns).c_str());
    s.bind(1, static_cast<std::int64_t>(limit));
    return readRunRows(s);
}

std::optional<std::string> SqliteStore::approveRun(const std::string& runId, const Note& note) {
    std::lock_guard lock(writeMutex_);
    sqlite3* db = writer_->db;
    Transaction t(db, "BEGIN IMMEDIATE");
    Stmt s(db, "SELECT board, player_id, status, score FROM runs WHERE id = ?1");
    s.bind(1, runId);
    if (!s.step()) {
        return std::nullopt;
    }
    const std::string board = s.text(0);
    const std::string status = s.text(2);
    std::string changed;
    if (status != "held") {
        changed = fmt::format("nothing: the run is {}, not held", status);
    } else {
        Stmt up(db, "UPDATE runs SET status = 'listed' WHERE id = ?1");
        up.bind(1, runId).run();
        const bool entry = rebuildEntry(db, board, s.text(1)) == runId;
        changed = fmt::format("held -> listed on {} ({} points){}", board, s.integer(3),
                              entry ? ", now the player's entry" : "");
    }
    writeAudit(db, runId, note, changed);
    t.commit();
    return changed;
}

std::optional<std::string> SqliteStore::removeRun(const std::string& runId, const Note& note) {
    std::lock_guard lock(writeMutex_);
    sqlite3* db = writer_->db;
    Transaction t(db, "BEGIN IMMEDIATE");
    Stmt s(db, "SELECT board, player_id, status, score FROM runs WHERE id = ?1");
    s.bind(1, runId);
    if (!s.step()) {
        return std::nullopt;
    }
    const std::string board = s.text(0);
    const std::string player = s.text(1);
    const std::string status = s.text(2);
    std::string changed;
    if (status == "removed") {
        changed = "nothing: the run was removed before";
    } else {
        Stmt up(db, "UPDATE runs SET status = 'removed' WHERE id = ?1");
        up.bind(1, runId).run();
        Stmt mark(db, "UPDATE players SET removed_runs = removed_runs + 1 WHERE id = ?1");
        mark.bind(1, player).run();
        const std::string entry = rebuildEntry(db, board, player);
        changed = fmt::format(
            "{} -> removed on {} ({} points); the player's entry is {}; their later runs are held", status,
            board, s.integer(3), entry.empty() ? "gone" : "run " + entry);
    }
    writeAudit(db, runId, note, changed);
    t.commit();
    return changed;
}

std::optional<std::string> SqliteStore::setBanned(const std::string& playerId, bool banned,
                                                  const Note& note) {
    std::lock_guard lock(writeMutex_);
    sqlite3* db = writer_->db;
    Transaction t(db, "BEGIN IMMEDIATE");
    Stmt s(db, "SELECT banned FROM players WHERE id = ?1");
    s.bind(1, playerId);
    if (!s.step()) {
        return std::nullopt;
    }
    std::string changed;
    if ((s.integer(0) != 0) == banned) {
        changed = fmt::format("nothing: the player was {} before", banned ? "banned" : "not banned");
    } else {
        Stmt up(db, "UPDATE players SET banned = ?2 WHERE id = ?1");
        up.bind(1, playerId).bind(2, banned ? 1 : 0).run();
        std::size_t entries = 0;
        for (const auto& board : boardsOf(db, playerId)) {
            entries += rebuildEntry(db, board, playerId).empty() ? 0 : 1;
        }
        changed = banned ? "banned: their entries leave every board; their runs are refused"
                         : fmt::format("unbanned: {} entries back on their boards", entries);
    }
    writeAudit(db, playerId, note, changed);
    t.commit();
    return changed;
}

std::optional<std::string> SqliteStore::moderateName(const std::string& playerId, const std::string& name,
                                                     const Note& note) {
    std::lock_guard lock(writeMutex_);
    sqlite3* db = writer_->db;
    Transaction t(db, "BEGIN IMMEDIATE");
    Stmt s(db, "SELECT name FROM players WHERE id = ?1");
    s.bind(1, playerId);
    if (!s.step()) {
        return std::nullopt;
    }
    const std::string changed = fmt::format("name '{}' -> '{}'", s.text(0), name);
    Stmt up(db, "UPDATE players SET name = ?2 WHERE id = ?1");
    up.bind(1, playerId).bind(2, name).run();
    writeAudit(db, playerId, note, changed);
    t.commit();
    return changed;
}

std::string SqliteStore::resetBoard(const std::string& board, const Note& note) {
    std::lock_guard lock(writeMutex_);
    sqlite3* db = writer_->db;
    Transaction t(db, "BEGIN IMMEDIATE");
    Stmt entries(db, "DELETE FROM board_entries WHERE board = ?1");
    entries.bind(1, board).run();
    const auto entryCount = sqlite3_changes(db);
    Stmt scores(db, "DELETE FROM board_scores WHERE board = ?1");
    scores.bind(1, board).run();
    Stmt runs(db, "DELETE FROM runs WHERE board = ?1");
    runs.bind(1, board).run();
    const auto runCount = sqlite3_changes(db);
    Stmt tickets(
        db, "UPDATE run_tickets SET spent_ms = ?2, outcome = 'reset' WHERE board = ?1 AND spent_ms IS NULL");
    tickets.bind(1, board).bind(2, note.atMs).run();
    const auto ticketCount = sqlite3_changes(db);
    std::string changed = fmt::format("{} runs and {} entries removed, {} open tickets spent", runCount,
                                      entryCount, ticketCount);
    writeAudit(db, board, note, changed);
    t.commit();
    return changed;
}

std::optional<std::string> SqliteStore::erasePlayer(const std::string& playerId, const Note& note) {
    std::lock_guard lock(writeMutex_);
    sqlite3* db = writer_->db;
    Transaction t(db, "BEGIN IMMEDIATE");
    Stmt s(db, "SELECT 1 FROM players WHERE id = ?1");
    s.bind(1, playerId);
    if (!s.step()) {
        return std::nullopt;
    }
    std::vector<std::pair<std::string, std::int32_t>> entries;
    {
        Stmt e(db, "SELECT board, score FROM board_entries WHERE player_id = ?1 ORDER BY score");
        e.bind(1, playerId);
        while (e.step()) {
            entries.emplace_back(e.text(0), static_cast<std::int32_t>(e.integer(1)));
        }
    }
    for (const auto& [board, score] : entries) {
        addPlayers(db, board, score, -1);
    }
    Stmt dropEntries(db, "DELETE FROM board_entries WHERE player_id = ?1");
    dropEntries.bind(1, playerId).run();
    Stmt runs(db, "DELETE FROM runs WHERE player_id = ?1");
    runs.bind(1, playerId).run();
    const auto runCount = sqlite3_changes(db);
    Stmt tickets(db, "DELETE FROM run_tickets WHERE player_id = ?1");
    tickets.bind(1, playerId).run();
    const auto ticketCount = sqlite3_changes(db);
    Stmt redact(db, "UPDATE moderation_audit SET changed = '(erased)' WHERE target = ?1");
    redact.bind(1, playerId).run();
    Stmt player(db, "DELETE FROM players WHERE id = ?1");
    player.bind(1, playerId).run();
    const std::string changed = fmt::format("erased: the player, {} runs, {} entries and {} tickets",
                                            runCount, entries.size(), ticketCount);
    writeAudit(db, playerId, note, changed);
    t.commit();
    return changed;
}

std::optional<std::string> SqliteStore::replaceToken(const std::string& playerId,
                                                     const std::string& tokenHash, const Note& note) {
    std::lock_guard lock(writeMutex_);
    sqlite3* db = writer_->db;
    Transaction t(db, "BEGIN IMMEDIATE");
    Stmt up(db, "UPDATE players SET token_hash = ?2 WHERE id = ?1");
    up.bind(1, playerId).bind(2, tokenHash).run();
    if (sqlite3_changes(db) == 0) {
        return std::nullopt;
    }
    const std::string changed = "token revoked: the player's client must sign up again";
    writeAudit(db, playerId, note, changed);
    t.commit();
    return changed;
}

void SqliteStore::audit(const std::string& target, const Note& note, const std::string& changed) {
    std::lock_guard lock(writeMutex_);
    sqlite3* db = writer_->db;
    Transaction t(db, "BEGIN IMMEDIATE");
    writeAudit(db, target, note, changed);
    t.commit();
}

std::vector<Store::AuditEntry> SqliteStore::auditLog(std::size_t limit) {
    Reader r = borrowReader();
    Stmt s(r.db(), "SELECT seq, at_ms, command, target, reason, changed FROM moderation_audit "
                   "ORDER BY seq DESC LIMIT ?1");
    s.bind(1, static_cast<std::int64_t>(limit));
    std::vector<AuditEntry> rows;
    while (s.step()) {
        rows.push_back({s.integer(0), s.integer(1), s.text(2), s.text(3), s.text(4), s.text(5)});
    }
    std::reverse(rows.begin(), rows.end());
    return rows;
}

std::vector<Store::RunRow> SqliteStore::boardRuns(const std::string& board) {
    Reader r = borrowReader();
    Stmt s(r.db(), fmt::format("{} WHERE r.board = ?1 ORDER BY r.seq", kRunRowColumns).c_str());
    s.bind(1, board);
    return readRunRows(s);
}

std::optional<Store::PlayerData> SqliteStore::playerData(const std::string& playerId) {
    Reader r = borrowReader();
    sqlite3* db = r.db();
    Transaction t(db, "BEGIN");
    Stmt p(db, "SELECT id, name, created_ms, banned, removed_runs FROM players WHERE id = ?1");
    p.bind(1, playerId);
    if (!p.step()) {
        return std::nullopt;
    }
    PlayerData data;
    data.player = {p.text(0), p.text(1)};
    data.createdMs = p.integer(2);
    data.trust = {p.integer(3) != 0, p.integer(4)};
    Stmt runs(db, fmt::format("{} WHERE r.player_id = ?1 ORDER BY r.seq", kRunRowColumns).c_str());
    runs.bind(1, playerId);
    data.runs = readRunRows(runs);
    Stmt tickets(db,
                 fmt::format("{} WHERE player_id = ?1 ORDER BY issued_ms, rowid", kTicketColumns).c_str());
    tickets.bind(1, playerId);
    while (tickets.step()) {
        data.tickets.push_back(readTicket(tickets));
    }
    return data;
}

// --- end of run tickets, review and moderation -----------------------------------

} // namespace glintway::server
