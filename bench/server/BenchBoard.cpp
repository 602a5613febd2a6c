/*
 * Bulk-loads one leaderboard with generated players, through the SQLite C API or through set-based
 * SQL on PostgreSQL. Everything about a player derives from its index i, so both fills give the
 * same ids, scores and times without sharing data. Rows for players, runs and entries go in first;
 * the per-score and per-block counts must agree with them and follow in the same transaction. The
 * PostgreSQL side restates the id and score formulas in SQL, so a change to either formula has to
 * be made in both places.
 */
#include "BenchBoard.hpp"

#include "server/Store.hpp"

#include <fmt/format.h>
#include <pqxx/pqxx>
#include <sqlite3.h>

#include <map>
#include <stdexcept>

namespace glintway::server::bench {

// The index appears in hex at both ends: 255 gives 000000ff-0000-4000-8000-0000000000ff. Callers
// can therefore name a filled player without querying the store.
std::string BenchBoard::playerId(std::int64_t i) {
    return fmt::format("{:08x}-0000-4000-8000-{:012x}", i, i);
}

void BenchBoard::fillSqlite(const std::string& file, const std::string& board, std::int64_t players) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        throw std::runtime_error("cannot open " + file);
    }
    auto exec = [&](const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db));
        }
    };
    // Has to come before BEGIN, as SQLite refuses to change this setting inside a transaction. It
    // skips waiting for the disk, at the price of durability on a power loss.
    exec("PRAGMA synchronous = OFF");
    exec("BEGIN");
    sqlite3_stmt* player = nullptr;
    sqlite3_stmt* run = nullptr;
    sqlite3_stmt* entry = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO players (id, name, token_hash, created_ms) VALUES (?1, ?2, ?3, 0)",
                       -1, &player, nullptr);
    // ?1 is used twice, so seq and accepted_ms are both i + 1.
    sqlite3_prepare_v2(db,
                       "INSERT INTO runs (seq, id, board, player_id, score, steps, fingerprint, record, "
                       "accepted_ms) VALUES (?1, ?2, ?3, ?4, ?5, 1000, ?6, 'r', ?1)",
                       -1, &run, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO board_entries (board, player_id, score, sort_key, run_id, achieved_ms) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                       -1, &entry, nullptr);
    // Tallied while inserting, so board_scores gets one row per distinct score.
    std::map<std::int32_t, std::int64_t> counts;
    for (std::int64_t i = 0; i < players; ++i) {
        const std::string id = playerId(i);
        const std::string name = fmt::format("P{}", i);
        const std::string runId = fmt::format("{:08x}-1111-4000-8000-{:012x}", i, i);
        const std::string fp = fmt::format("seed:{}", i);
        const std::int32_t score = scoreOf(i);
        ++counts[score];
        const std::string hash = fmt::format("hash-{}", i);
        sqlite3_bind_text(player, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(player, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(player, 3, hash.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(player);
        // A stepped statement must be reset before it can be bound again for the next player.
        sqlite3_reset(player);
        sqlite3_bind_int64(run, 1, i + 1);
        sqlite3_bind_text(run, 2, runId.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(run, 3, board.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(run, 4, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(run, 5, score);
        sqlite3_bind_text(run, 6, fp.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(run);
        sqlite3_reset(run);
        sqlite3_bind_text(entry, 1, board.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(entry, 2, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(entry, 3, score);
        sqlite3_bind_int64(entry, 4, Store::sortKey(score, i + 1));
        sqlite3_bind_text(entry, 5, runId.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(entry, 6, i + 1);
        if (sqlite3_step(entry) != SQLITE_DONE) {
            throw std::runtime_error(sqlite3_errmsg(db));
        }
        sqlite3_reset(entry);
    }
    // Statements still open would make sqlite3_close fail with SQLITE_BUSY.
    sqlite3_finalize(player);
    sqlite3_finalize(run);
    sqlite3_finalize(entry);
    for (const auto& [score, n] : counts) {
        exec(fmt::format("INSERT INTO board_scores (board, score, players) VALUES ('{}', {}, {})", board,
                         score, n)
                 .c_str());
    }
    // Counts the stored entries, so it must run after the loop. A level 1 block spans 2^20
    // neighbouring sort keys and a level 2 block 2^10, so one level 1 block covers 1,024 of level
    // 2.
    exec("INSERT INTO board_blocks (board, level, block, players) SELECT board, 1, sort_key >> 20, COUNT(*) "
         "FROM board_entries GROUP BY board, sort_key >> 20");
    exec("INSERT INTO board_blocks (board, level, block, players) SELECT board, 2, sort_key >> 10, COUNT(*) "
         "FROM board_entries GROUP BY board, sort_key >> 10");
    exec("COMMIT");
    exec("ANALYZE");
    sqlite3_close(db);
}

void BenchBoard::fillPostgres(const std::string& url, const std::string& board, std::int64_t players) {
    pqxx::connection c(url);
    pqxx::work t(c);
    // Ascending keys put higher scores first, then lower i. Players 4 and 14 both score 6, and
    // their keys differ only by the 5 and 15 added at the end. One point of score is 2^40 apart,
    // so i + 1 must stay below that.
    const std::string key = fmt::format("(({}::BIGINT - s.score) << 40) + s.i + 1", Store::kMaxScore);
    // The CASE mirrors scoreOf: i = 1 gives 7919 % 300 = 119, i = 2 gives 15838 % 10 = 8. BIGINT
    // matters, since i * 7919 passes 32 bits from about i = 271,000. lpad cuts longer text, so ids
    // match playerId only while i fits eight hex digits.
    t.exec_params("CREATE TEMP TABLE fill AS SELECT i, "
                  "CASE WHEN i % 2 = 0 THEN (i * 7919) % 10 ELSE (i * 7919) % 300 END AS score, "
                  "lpad(to_hex(i), 8, '0') || '-0000-4000-8000-' || lpad(to_hex(i), 12, '0') AS id, "
                  "lpad(to_hex(i), 8, '0') || '-1111-4000-8000-' || lpad(to_hex(i), 12, '0') AS run_id "
                  "FROM generate_series(0::BIGINT, $1::BIGINT - 1) AS i",
                  players);
    t.exec("INSERT INTO players (id, name, token_hash, created_ms) SELECT id, 'P' || i, 'hash-' || i, 0 FROM "
           "fill");
    // No seq is given here; ORDER BY i inserts the runs in player order.
    t.exec("INSERT INTO runs (id, board, player_id, score, steps, fingerprint, record, accepted_ms) "
           "SELECT run_id, " +
           t.quote(board) + ", id, score, 1000, 'seed:' || i, 'r', i + 1 FROM fill ORDER BY i");
    t.exec("INSERT INTO board_entries (board, player_id, score, sort_key, run_id, achieved_ms) "
           "SELECT " +
           t.quote(board) + ", s.id, s.score, " + key + ", s.run_id, s.i + 1 FROM fill s");
    t.exec("INSERT INTO board_scores (board, score, players) SELECT " + t.quote(board) +
           ", score, COUNT(*) FROM fill GROUP BY score");
    t.exec(
        "INSERT INTO board_blocks (board, level, block, players) SELECT board, 1, sort_key >> 20, COUNT(*) "
        "FROM board_entries GROUP BY board, sort_key >> 20");
    t.exec(
        "INSERT INTO board_blocks (board, level, block, players) SELECT board, 2, sort_key >> 10, COUNT(*) "
        "FROM board_entries GROUP BY board, sort_key >> 10");
    t.commit();
    // VACUUM cannot run inside a transaction block, hence the commit first and a nontransaction
    // here.
    pqxx::nontransaction n(c);
    n.exec("VACUUM ANALYZE");
}

} // namespace glintway::server::bench
