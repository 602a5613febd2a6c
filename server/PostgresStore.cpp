#include "server/PostgresStore.hpp"

#include "server/Migrations.hpp"

#include <fmt/format.h>
#include <pqxx/pqxx>

#include <algorithm>
#include <chrono>
#include <regex>
#include <utility>

namespace glintway::server {

struct PostgresStore::Connection {
    explicit Connection(const std::string& url) : db(url) {}
    pqxx::connection db;
};

namespace {

// Any number will do, as long as every process uses the same one.
constexpr std::int64_t kMigrationLock = 0x676c696e74776179; // "glintway"
constexpr int kRetries = 5;

using ReadTx = pqxx::transaction<pqxx::repeatable_read, pqxx::read_only>;

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t boardSize(pqxx::transaction_base& t, const std::string& board) {
    return t
        .exec_params1("SELECT COALESCE(SUM(players), 0)::BIGINT FROM board_scores WHERE board = $1", board)[0]
        .as<std::int64_t>();
}

std::int64_t rankOf(pqxx::transaction_base& t, const std::string& board, std::int32_t score,
                    std::int64_t key) {
    const auto higher = t.exec_params1("SELECT COALESCE(SUM(players), 0)::BIGINT FROM board_scores "
                                       "WHERE board = $1 AND score > $2",
                                       board, score)[0]
                            .as<std::int64_t>();
    const auto earlier =
        t.exec_params1("SELECT COUNT(*) FROM board_entries WHERE board = $1 AND sort_key >= $2 "
                       "AND sort_key < $3",
                       board, Store::firstKeyOf(score), key)[0]
            .as<std::int64_t>();
    return higher + earlier + 1;
}

std::optional<Store::Standing> standingOf(pqxx::transaction_base& t, const std::string& board,
                                          const std::string& playerId) {
    const auto r =
        t.exec_params("SELECT score, sort_key, run_id FROM board_entries WHERE board = $1 AND player_id = $2",
                      board, playerId);
    if (r.empty()) {
        return std::nullopt;
    }
    Store::Standing standing;
    standing.best = r[0][0].as<std::int32_t>();
    standing.bestRunId = r[0][2].as<std::string>();
    standing.rank = rankOf(t, board, standing.best, r[0][1].as<std::int64_t>());
    standing.of = boardSize(t, board);
    return standing;
}

std::vector<Store::Entry> readEntries(const pqxx::result& r, std::int64_t firstRank) {
    std::vector<Store::Entry> entries;
    entries.reserve(r.size());
    for (const auto& row : r) {
        Store::Entry e;
        e.rank = firstRank + static_cast<std::int64_t>(entries.size());
        e.playerId = row[0].as<std::string>();
        e.name = row[1].as<std::string>();
        e.score = row[2].as<std::int32_t>();
        e.runId = row[3].as<std::string>();
        e.achievedMs = row[4].as<std::int64_t>();
        entries.push_back(std::move(e));
    }
    return entries;
}

void addPlayers(pqxx::transaction_base& t, const std::string& board, std::int32_t score, std::int64_t delta) {
    t.exec_params(
        "INSERT INTO board_scores (board, score, players) VALUES ($1, $2, $3) "
        "ON CONFLICT (board, score) DO UPDATE SET players = board_scores.players + excluded.players",
        board, score, delta);
    if (delta < 0) {
        t.exec_params("DELETE FROM board_scores WHERE board = $1 AND score = $2 AND players <= 0", board,
                      score);
    }
}

std::optional<Store::SubmitResult> existingRun(pqxx::transaction_base& t, const std::string& board,
                                               const std::string& fingerprint, const std::string& playerId) {
    const auto r = t.exec_params(
        "SELECT id, player_id, score FROM runs WHERE board = $1 AND fingerprint = $2", board, fingerprint);
    if (r.empty()) {
        return std::nullopt;
    }
    Store::SubmitResult result;
    result.runId = r[0][0].as<std::string>();
    result.score = r[0][2].as<std::int32_t>();
    if (r[0][1].as<std::string>() != playerId) {
        result.kind = Store::SubmitResult::Kind::taken;
        return result;
    }
    result.kind = Store::SubmitResult::Kind::repeated;
    if (auto standing = standingOf(t, board, playerId)) {
        result.standing = *standing;
    }
    return result;
}

} // namespace

PostgresStore::PostgresStore(const std::string& url, std::size_t connections)
    : url_(url), maxConnections_(std::max<std::size_t>(1, connections)) {
    migrate();
}

PostgresStore::~PostgresStore() = default;

std::string PostgresStore::redacted(const std::string& url) {
    // postgresql://user:secret@host/db and key=value strings with password=...
    static const std::regex uriPassword(R"(^([a-z]+://[^:/@]*):[^@]*@)", std::regex::icase);
    static const std::regex keyPassword(R"((password\s*=\s*)('[^']*'|\S+))", std::regex::icase);
    std::string out = std::regex_replace(url, uriPassword, "$1:***@");
    out = std::regex_replace(out, keyPassword, "$1***");
    static const std::regex queryPassword(R"(([?&]password=)[^&]*)", std::regex::icase);
    return std::regex_replace(out, queryPassword, "$1***");
}

void PostgresStore::withConnection(const std::function<void(pqxx::connection_base&)>& work) {
    for (int attempt = 1;; ++attempt) {
        std::unique_ptr<Connection> c;
        {
            std::unique_lock lock(mutex_);
            free_.wait(lock, [&] { return !idle_.empty() || open_ < maxConnections_; });
            if (!idle_.empty()) {
                c = std::move(idle_.back());
                idle_.pop_back();
            } else {
                ++open_;
            }
        }
        // Gives the connection back, or its place when it broke.
        auto release = [&](bool keep) {
            std::lock_guard lock(mutex_);
            if (keep && c && c->db.is_open()) {
                idle_.push_back(std::move(c));
            } else {
                c.reset();
                --open_;
            }
            free_.notify_one();
        };
        try {
            if (!c) {
                c = std::make_unique<Connection>(url_);
            }
            work(c->db);
            release(true);
            return;
        } catch (const Store::Error&) {
            release(true);
            throw;
        } catch (const pqxx::deadlock_detected& e) {
            release(true);
            if (attempt >= kRetries) {
                throw Store::Error(fmt::format("postgres: {}", e.what()));
            }
        } catch (const pqxx::serialization_failure& e) {
            release(true);
            if (attempt >= kRetries) {
                throw Store::Error(fmt::format("postgres: {}", e.what()));
            }
        } catch (const pqxx::broken_connection& e) {
            release(false);
            throw Store::Error(fmt::format("postgres: connection lost: {}", e.what()));
        } catch (const pqxx::in_doubt_error& e) {
            release(false);
            throw Store::Error(fmt::format("postgres: commit in doubt: {}", e.what()));
        } catch (const pqxx::failure& e) {
            release(false);
            throw Store::Error(fmt::format("postgres: {}", e.what()));
        } catch (...) {
            release(false);
            throw;
        }
    }
}

void PostgresStore::migrate() {
    const auto& list = Migrations::postgres();
    const int known = list.empty() ? 0 : list.back().version;
    withConnection([&](pqxx::connection_base& c) {
        {
            pqxx::work t(c);
            t.exec_params("SELECT pg_advisory_xact_lock($1)", kMigrationLock);
            t.exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT "
                   "NULL, "
                   "applied_ms BIGINT NOT NULL)");
            const int newest =
                t.exec1("SELECT COALESCE(MAX(version), 0) FROM schema_migrations")[0].as<int>();
            if (newest > known) {
                throw Store::Error(
                    fmt::format("postgres: the database is at schema version {}, newer than this "
                                "server's {}",
                                newest, known));
            }
            t.commit();
        }
        for (const auto& m : list) {
            pqxx::work t(c);
            t.exec_params("SELECT pg_advisory_xact_lock($1)", kMigrationLock);
            if (!t.exec_params("SELECT 1 FROM schema_migrations WHERE version = $1", m.version).empty()) {
                continue;
            }
            t.exec(std::string(m.sql));
            t.exec_params("INSERT INTO schema_migrations (version, name, applied_ms) VALUES ($1, $2, $3)",
                          m.version, std::string(m.name), nowMs());
            t.commit();
        }
    });
}

bool PostgresStore::createPlayer(const std::string& id, const std::string& name, const std::string& tokenHash,
                                 std::int64_t createdMs) {
    bool made = false;
    withConnection([&](pqxx::connection_base& c) {
        pqxx::work t(c);
        made =
            !t.exec_params("INSERT INTO players (id, name, token_hash, created_ms) VALUES ($1, $2, $3, $4) "
                           "ON CONFLICT DO NOTHING RETURNING id",
                           id, name, tokenHash, createdMs)
                 .empty();
        t.commit();
    });
    return made;
}

std::optional<Store::Player> PostgresStore::playerByTokenHash(const std::string& tokenHash) {
    std::optional<Player> player;
    withConnection([&](pqxx::connection_base& c) {
        pqxx::nontransaction t(c); // one statement: no BEGIN and COMMIT around it
        const auto r = t.exec_params("SELECT id, name FROM players WHERE token_hash = $1", tokenHash);
        if (!r.empty()) {
            player = Player{r[0][0].as<std::string>(), r[0][1].as<std::string>()};
        }
    });
    return player;
}

bool PostgresStore::renamePlayer(const std::string& id, const std::string& name) {
    bool changed = false;
    withConnection([&](pqxx::connection_base& c) {
        pqxx::work t(c);
        changed = t.exec_params("UPDATE players SET name = $2 WHERE id = $1", id, name).affected_rows() > 0;
        t.commit();
    });
    return changed;
}

Store::SubmitResult PostgresStore::submitRun(const NewRun& run) {
    if (run.score < 0 || run.score > kMaxScore) {
        throw std::invalid_argument(fmt::format("score {} is outside 0..{}", run.score, kMaxScore));
    }
    SubmitResult result;
    withConnection([&](pqxx::connection_base& c) {
        result = SubmitResult{};
        pqxx::work t(c);
        // One player's runs, from any process, are stored one at a time.
        if (t.exec_params("SELECT 1 FROM players WHERE id = $1 FOR UPDATE", run.playerId).empty()) {
            throw Store::Error("postgres: a run of an unknown player");
        }
        const auto inserted = t.exec_params(
            "INSERT INTO runs (id, board, player_id, score, steps, fingerprint, record, accepted_ms) "
            "VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (board, fingerprint) DO NOTHING RETURNING "
            "seq",
            run.id, run.board, run.playerId, run.score, static_cast<std::int64_t>(run.steps), run.fingerprint,
            run.record, run.acceptedMs);
        if (inserted.empty()) {
            auto earlier = existingRun(t, run.board, run.fingerprint, run.playerId);
            if (!earlier) {
                throw Store::Error("postgres: a run conflicted with none");
            }
            result = *earlier;
            return; // nothing written: the transaction rolls back
        }
        const auto seq = inserted[0][0].as<std::int64_t>();
        const std::int64_t key = sortKey(run.score, seq);
        result.runId = run.id;
        result.score = run.score;
        const auto entry = t.exec_params(
            "SELECT score FROM board_entries WHERE board = $1 AND player_id = $2", run.board, run.playerId);
        if (entry.empty()) {
            t.exec_params(
                "INSERT INTO board_entries (board, player_id, score, sort_key, run_id, achieved_ms) "
                "VALUES ($1, $2, $3, $4, $5, $6)",
                run.board, run.playerId, run.score, key, run.id, run.acceptedMs);
            addPlayers(t, run.board, run.score, 1);
            result.newBest = true;
        } else if (const auto old = entry[0][0].as<std::int32_t>(); run.score > old) {
            t.exec_params("UPDATE board_entries SET score = $3, sort_key = $4, run_id = $5, achieved_ms = $6 "
                          "WHERE board = $1 AND player_id = $2",
                          run.board, run.playerId, run.score, key, run.id, run.acceptedMs);
            // Lower score first: every transaction takes these rows in one order.
            addPlayers(t, run.board, old, -1);
            addPlayers(t, run.board, run.score, 1);
            result.newBest = true;
        }
        if (auto standing = standingOf(t, run.board, run.playerId)) {
            result.standing = *standing;
        }
        t.commit();
    });
    return result;
}

std::optional<Store::SubmitResult> PostgresStore::findRun(const std::string& board,
                                                          const std::string& fingerprint,
                                                          const std::string& playerId) {
    std::optional<SubmitResult> result;
    withConnection([&](pqxx::connection_base& c) {
        ReadTx t(c);
        result = existingRun(t, board, fingerprint, playerId);
    });
    return result;
}

// A page read is one statement (one snapshot, one round trip): the counts
// find the score the page starts in, then the rest is skipped inside it.
Store::Page PostgresStore::top(const std::string& board, std::int64_t limit, std::int64_t offset) {
    static const std::string sql = fmt::format(R"(
        WITH s AS (SELECT score, players, SUM(players) OVER (ORDER BY score DESC) AS upto
                   FROM board_scores WHERE board = $1),
             start AS (SELECT score, ($3::BIGINT - (upto - players))::BIGINT AS skip FROM s
                       WHERE upto > $3::BIGINT ORDER BY score DESC LIMIT 1)
        SELECT e.player_id, p.name, e.score, e.run_id, e.achieved_ms,
               (SELECT COALESCE(SUM(players), 0) FROM board_scores WHERE board = $1)::BIGINT
        FROM start CROSS JOIN LATERAL (
            SELECT * FROM board_entries x WHERE x.board = $1 AND x.sort_key >= (({} - start.score)::BIGINT << 40)
            ORDER BY x.sort_key LIMIT $2 OFFSET start.skip) e
        JOIN players p ON p.id = e.player_id ORDER BY e.sort_key)",
                                               kMaxScore);
    Page page;
    withConnection([&](pqxx::connection_base& c) {
        page = Page{};
        pqxx::nontransaction t(c);
        if (limit > 0 && offset >= 0) {
            const auto r = t.exec_params(sql, board, limit, offset);
            page.entries = readEntries(r, offset + 1);
            if (!r.empty()) {
                page.of = r[0][5].as<std::int64_t>();
                return;
            }
        }
        page.of = boardSize(t, board);
    });
    return page;
}

std::optional<Store::Page> PostgresStore::around(const std::string& board, const std::string& playerId,
                                                 std::int64_t n) {
    static const std::string sql = fmt::format(R"(
        WITH me AS (SELECT score, sort_key FROM board_entries WHERE board = $1 AND player_id = $2),
             k AS (SELECT me.sort_key AS key,
                          (SELECT COALESCE(SUM(players), 0) FROM board_scores WHERE board = $1)::BIGINT AS total,
                          ((SELECT COALESCE(SUM(players), 0) FROM board_scores s
                            WHERE s.board = $1 AND s.score > me.score)
                           + (SELECT COUNT(*) FROM board_entries e WHERE e.board = $1
                              AND e.sort_key >= (({} - me.score)::BIGINT << 40) AND e.sort_key < me.sort_key)
                           + 1)::BIGINT AS rank
                   FROM me),
             rows AS (SELECT x.* FROM me CROSS JOIN LATERAL (
                          SELECT * FROM board_entries e WHERE e.board = $1 AND e.sort_key < me.sort_key
                          ORDER BY e.sort_key DESC LIMIT $3) x
                      UNION ALL
                      SELECT x.* FROM me CROSS JOIN LATERAL (
                          SELECT * FROM board_entries e WHERE e.board = $1 AND e.sort_key >= me.sort_key
                          ORDER BY e.sort_key LIMIT $3 + 1) x)
        SELECT r.player_id, p.name, r.score, r.run_id, r.achieved_ms, r.sort_key, k.key, k.rank, k.total
        FROM rows r JOIN players p ON p.id = r.player_id CROSS JOIN k ORDER BY r.sort_key)",
                                               kMaxScore);
    std::optional<Page> page;
    n = std::max<std::int64_t>(0, n);
    withConnection([&](pqxx::connection_base& c) {
        page.reset();
        pqxx::nontransaction t(c);
        const auto r = t.exec_params(sql, board, playerId, n);
        if (r.empty()) {
            return;
        }
        Page p;
        p.entries = readEntries(r, 0);
        p.of = r[0][8].as<std::int64_t>();
        const auto key = r[0][6].as<std::int64_t>();
        const auto rank = r[0][7].as<std::int64_t>();
        std::int64_t mine = 0;
        for (std::size_t i = 0; i < r.size(); ++i) {
            if (r[i][5].as<std::int64_t>() == key) {
                mine = static_cast<std::int64_t>(i);
            }
        }
        for (std::size_t i = 0; i < p.entries.size(); ++i) {
            p.entries[i].rank = rank + static_cast<std::int64_t>(i) - mine;
        }
        page = std::move(p);
    });
    return page;
}

std::optional<Store::Standing> PostgresStore::standing(const std::string& board,
                                                       const std::string& playerId) {
    std::optional<Standing> standing;
    withConnection([&](pqxx::connection_base& c) {
        ReadTx t(c);
        standing = standingOf(t, board, playerId);
    });
    return standing;
}

std::optional<Store::StoredRun> PostgresStore::run(const std::string& id) {
    std::optional<StoredRun> run;
    withConnection([&](pqxx::connection_base& c) {
        pqxx::nontransaction t(c);
        const auto r =
            t.exec_params("SELECT r.id, r.board, r.player_id, p.name, r.score, r.steps, r.record, "
                          "r.accepted_ms FROM runs r JOIN players p ON p.id = r.player_id WHERE r.id = $1",
                          id);
        if (r.empty()) {
            return;
        }
        StoredRun s;
        s.id = r[0][0].as<std::string>();
        s.board = r[0][1].as<std::string>();
        s.playerId = r[0][2].as<std::string>();
        s.playerName = r[0][3].as<std::string>();
        s.score = r[0][4].as<std::int32_t>();
        s.steps = static_cast<std::uint32_t>(r[0][5].as<std::int64_t>());
        s.record = r[0][6].as<std::string>();
        s.acceptedMs = r[0][7].as<std::int64_t>();
        run = std::move(s);
    });
    return run;
}

std::string PostgresStore::secret(const std::string& name, const std::string& candidate) {
    std::string value;
    withConnection([&](pqxx::connection_base& c) {
        pqxx::work t(c);
        t.exec_params("INSERT INTO server_secrets (name, value) VALUES ($1, $2) ON CONFLICT DO NOTHING", name,
                      candidate);
        t.commit();
    });
    withConnection([&](pqxx::connection_base& c) {
        pqxx::read_transaction t(c);
        const auto r = t.exec_params("SELECT value FROM server_secrets WHERE name = $1", name);
        if (r.empty()) {
            throw Store::Error("postgres: a stored secret vanished");
        }
        value = r[0][0].as<std::string>();
    });
    return value;
}

bool PostgresStore::healthy() {
    try {
        withConnection([&](pqxx::connection_base& c) {
            pqxx::nontransaction t(c);
            t.exec("SELECT 1");
        });
        return true;
    } catch (const Store::Error&) {
        return false;
    }
}

int PostgresStore::schemaVersion() {
    int version = 0;
    withConnection([&](pqxx::connection_base& c) {
        pqxx::read_transaction t(c);
        version = t.exec1("SELECT COALESCE(MAX(version), 0) FROM schema_migrations")[0].as<int>();
    });
    return version;
}

} // namespace glintway::server
