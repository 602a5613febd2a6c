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

// --- Run tickets, review and moderation ------------------------------------------

namespace {

constexpr const char* kRunRowColumns =
    "SELECT r.id, r.board, r.player_id, p.name, r.score, r.steps, r.record, r.accepted_ms, r.status, "
    "COALESCE(r.ticket, ''), r.review FROM runs r JOIN players p ON p.id = r.player_id ";

std::vector<Store::RunRow> readRunRows(const pqxx::result& r) {
    std::vector<Store::RunRow> rows;
    rows.reserve(r.size());
    for (const auto& f : r) {
        Store::RunRow row;
        row.run.id = f[0].as<std::string>();
        row.run.board = f[1].as<std::string>();
        row.run.playerId = f[2].as<std::string>();
        row.run.playerName = f[3].as<std::string>();
        row.run.score = f[4].as<std::int32_t>();
        row.run.steps = static_cast<std::uint32_t>(f[5].as<std::int64_t>());
        row.run.record = f[6].as<std::string>();
        row.run.acceptedMs = f[7].as<std::int64_t>();
        row.status = f[8].as<std::string>();
        row.ticket = f[9].as<std::string>();
        row.review = f[10].as<std::string>();
        rows.push_back(std::move(row));
    }
    return rows;
}

constexpr const char* kTicketColumns =
    "SELECT ticket, player_id, board, seed, issued_ms, expires_ms, spent_ms, "
    "outcome, COALESCE(run_id, '') FROM run_tickets ";

Store::Ticket readTicket(const pqxx::row& f) {
    Store::Ticket t;
    t.id = f[0].as<std::string>();
    t.playerId = f[1].as<std::string>();
    t.board = f[2].as<std::string>();
    t.seed = std::stoull(f[3].as<std::string>());
    t.issuedMs = f[4].as<std::int64_t>();
    t.expiresMs = f[5].as<std::int64_t>();
    if (!f[6].is_null()) {
        t.spentMs = f[6].as<std::int64_t>();
    }
    t.outcome = f[7].as<std::string>();
    t.runId = f[8].as<std::string>();
    return t;
}

void writeAudit(pqxx::transaction_base& t, const std::string& target, const Store::Note& note,
                const std::string& changed) {
    t.exec_params(
        "INSERT INTO moderation_audit (at_ms, command, target, reason, changed) VALUES ($1, $2, $3, $4, $5)",
        note.atMs, note.command, target, note.reason, changed);
}

// The player's row, locked: one player's runs and moderation, from any
// process, go one at a time. false: no such player.
bool lockPlayer(pqxx::transaction_base& t, const std::string& playerId) {
    return !t.exec_params("SELECT 1 FROM players WHERE id = $1 FOR UPDATE", playerId).empty();
}

// As the SQLite store's: the entry becomes the player's best listed run.
std::string rebuildEntry(pqxx::transaction_base& t, const std::string& board, const std::string& playerId) {
    const auto best = t.exec_params(
        "SELECT r.score, r.seq, r.id, r.accepted_ms FROM runs r JOIN players p ON p.id = r.player_id "
        "WHERE r.board = $1 AND r.player_id = $2 AND r.status = 'listed' AND NOT p.banned "
        "ORDER BY r.score DESC, r.seq LIMIT 1",
        board, playerId);
    const auto current = t.exec_params(
        "SELECT score, run_id FROM board_entries WHERE board = $1 AND player_id = $2", board, playerId);
    if (!current.empty() && !best.empty() &&
        current[0][1].as<std::string>() == best[0][2].as<std::string>()) {
        return current[0][1].as<std::string>();
    }
    if (!current.empty()) {
        t.exec_params("DELETE FROM board_entries WHERE board = $1 AND player_id = $2", board, playerId);
    }
    if (!best.empty()) {
        const auto score = best[0][0].as<std::int32_t>();
        t.exec_params("INSERT INTO board_entries (board, player_id, score, sort_key, run_id, achieved_ms) "
                      "VALUES ($1, $2, $3, $4, $5, $6)",
                      board, playerId, score, Store::sortKey(score, best[0][1].as<std::int64_t>()),
                      best[0][2].as<std::string>(), best[0][3].as<std::int64_t>());
    }
    // The counts in ascending score order, as everywhere in this store.
    std::vector<std::pair<std::int32_t, std::int64_t>> counts;
    if (!current.empty()) {
        counts.emplace_back(current[0][0].as<std::int32_t>(), -1);
    }
    if (!best.empty()) {
        counts.emplace_back(best[0][0].as<std::int32_t>(), 1);
    }
    std::sort(counts.begin(), counts.end());
    for (const auto& [score, delta] : counts) {
        addPlayers(t, board, score, delta);
    }
    return best.empty() ? std::string() : best[0][2].as<std::string>();
}

std::optional<Store::ReviewedResult> reviewedExisting(pqxx::transaction_base& t, const std::string& board,
                                                      const std::string& fingerprint,
                                                      const std::string& playerId) {
    const auto r =
        t.exec_params("SELECT id, player_id, score, status FROM runs WHERE board = $1 AND fingerprint = $2",
                      board, fingerprint);
    if (r.empty()) {
        return std::nullopt;
    }
    Store::ReviewedResult result;
    result.submit.runId = r[0][0].as<std::string>();
    result.submit.score = r[0][2].as<std::int32_t>();
    const auto status = r[0][3].as<std::string>();
    if (status == "removed") {
        result.kind = Store::ReviewedResult::Kind::removed;
    } else if (r[0][1].as<std::string>() != playerId) {
        result.kind = Store::ReviewedResult::Kind::taken;
    } else {
        result.kind = Store::ReviewedResult::Kind::repeated;
        result.held = status == "held";
        result.submit.kind = Store::SubmitResult::Kind::repeated;
        if (auto standing = standingOf(t, board, playerId); standing && !result.held) {
            result.submit.standing = *standing;
        }
    }
    return result;
}

std::vector<std::string> boardsOf(pqxx::transaction_base& t, const std::string& playerId) {
    std::vector<std::string> boards;
    for (const auto& row :
         t.exec_params("SELECT DISTINCT board FROM runs WHERE player_id = $1 ORDER BY board", playerId)) {
        boards.push_back(row[0].as<std::string>());
    }
    return boards;
}

} // namespace

bool PostgresStore::issueTicket(const Ticket& ticket, std::size_t keepOpen, std::int64_t forgetBeforeMs) {
    bool made = false;
    withConnection([&](pqxx::connection_base& c) {
        made = false;
        pqxx::work t(c);
        if (!lockPlayer(t, ticket.playerId)) {
            throw Store::Error("postgres: a ticket for an unknown player");
        }
        t.exec_params("DELETE FROM run_tickets WHERE expires_ms < $1", forgetBeforeMs);
        t.exec_params(
            "UPDATE run_tickets SET spent_ms = $3, outcome = 'replaced' WHERE player_id = $1 AND board = $2 "
            "AND spent_ms IS NULL AND ticket NOT IN (SELECT ticket FROM run_tickets WHERE player_id = $1 "
            "AND board = $2 AND spent_ms IS NULL ORDER BY issued_ms DESC, seq DESC LIMIT $4)",
            ticket.playerId, ticket.board, ticket.issuedMs,
            static_cast<std::int64_t>(keepOpen > 0 ? keepOpen - 1 : 0));
        made =
            !t.exec_params("INSERT INTO run_tickets (ticket, player_id, board, seed, issued_ms, expires_ms) "
                           "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT DO NOTHING RETURNING ticket",
                           ticket.id, ticket.playerId, ticket.board, std::to_string(ticket.seed),
                           ticket.issuedMs, ticket.expiresMs)
                 .empty();
        if (made) {
            t.commit();
        }
    });
    return made;
}

std::optional<Store::Ticket> PostgresStore::ticket(const std::string& id) {
    std::optional<Ticket> found;
    withConnection([&](pqxx::connection_base& c) {
        pqxx::nontransaction t(c);
        const auto r = t.exec_params(fmt::format("{} WHERE ticket = $1", kTicketColumns), id);
        found.reset();
        if (!r.empty()) {
            found = readTicket(r[0]);
        }
    });
    return found;
}

bool PostgresStore::spendTicket(const std::string& id, const std::string& outcome, std::int64_t nowMs) {
    bool spent = false;
    withConnection([&](pqxx::connection_base& c) {
        pqxx::work t(c);
        spent =
            t.exec_params(
                 "UPDATE run_tickets SET spent_ms = $2, outcome = $3 WHERE ticket = $1 AND spent_ms IS NULL",
                 id, nowMs, outcome)
                .affected_rows() > 0;
        t.commit();
    });
    return spent;
}

Store::ReviewedResult PostgresStore::submitReviewedRun(const ReviewedRun& reviewed) {
    const NewRun& run = reviewed.run;
    if (run.score < 0 || run.score > kMaxScore) {
        throw std::invalid_argument(fmt::format("score {} is outside 0..{}", run.score, kMaxScore));
    }
    ReviewedResult result;
    withConnection([&](pqxx::connection_base& c) {
        result = ReviewedResult{};
        pqxx::work t(c);
        if (!lockPlayer(t, run.playerId)) {
            throw Store::Error("postgres: a run of an unknown player");
        }
        if (!reviewed.ticket.empty()) {
            const auto ticket = t.exec_params("SELECT spent_ms IS NOT NULL, COALESCE(run_id, '') FROM "
                                              "run_tickets WHERE ticket = $1 FOR UPDATE",
                                              reviewed.ticket);
            if (ticket.empty() || ticket[0][0].as<bool>()) {
                if (!ticket.empty() && !ticket[0][1].as<std::string>().empty()) {
                    if (auto earlier = reviewedExisting(t, run.board, run.fingerprint, run.playerId);
                        earlier && earlier->kind == ReviewedResult::Kind::repeated &&
                        earlier->submit.runId == ticket[0][1].as<std::string>()) {
                        result = *earlier;
                        return;
                    }
                }
                result.kind = ReviewedResult::Kind::ticketSpent;
                return;
            }
        }
        const auto inserted =
            t.exec_params("INSERT INTO runs (id, board, player_id, score, steps, fingerprint, record, "
                          "accepted_ms, status, ticket, "
                          "review) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, NULLIF($10, ''), $11) "
                          "ON CONFLICT (board, fingerprint) DO NOTHING RETURNING seq",
                          run.id, run.board, run.playerId, run.score, static_cast<std::int64_t>(run.steps),
                          run.fingerprint, run.record, run.acceptedMs,
                          std::string(reviewed.held ? "held" : "listed"), reviewed.ticket, reviewed.review);
        if (inserted.empty()) {
            auto earlier = reviewedExisting(t, run.board, run.fingerprint, run.playerId);
            if (!earlier) {
                throw Store::Error("postgres: a run conflicted with none");
            }
            result = *earlier;
            return;
        }
        if (!reviewed.ticket.empty()) {
            t.exec_params("UPDATE run_tickets SET spent_ms = $2, outcome = $3, run_id = $4 WHERE ticket = $1",
                          reviewed.ticket, run.acceptedMs, std::string(reviewed.held ? "held" : "listed"),
                          run.id);
        }
        result.held = reviewed.held;
        result.submit.runId = run.id;
        result.submit.score = run.score;
        if (!reviewed.held) {
            const auto before =
                t.exec_params("SELECT run_id FROM board_entries WHERE board = $1 AND player_id = $2",
                              run.board, run.playerId);
            const bool was = !before.empty() && before[0][0].as<std::string>() == run.id;
            result.submit.newBest = rebuildEntry(t, run.board, run.playerId) == run.id && !was;
            if (auto standing = standingOf(t, run.board, run.playerId)) {
                result.submit.standing = *standing;
            }
        }
        t.commit();
    });
    return result;
}

std::optional<Store::ReviewedResult> PostgresStore::findReviewedRun(const std::string& board,
                                                                    const std::string& fingerprint,
                                                                    const std::string& playerId) {
    std::optional<ReviewedResult> result;
    withConnection([&](pqxx::connection_base& c) {
        ReadTx t(c);
        result = reviewedExisting(t, board, fingerprint, playerId);
    });
    return result;
}

std::optional<Store::Trust> PostgresStore::trustOf(const std::string& playerId) {
    std::optional<Trust> trust;
    withConnection([&](pqxx::connection_base& c) {
        pqxx::nontransaction t(c);
        const auto r = t.exec_params("SELECT banned, removed_runs FROM players WHERE id = $1", playerId);
        trust.reset();
        if (!r.empty()) {
            trust = Trust{r[0][0].as<bool>(), r[0][1].as<std::int64_t>()};
        }
    });
    return trust;
}

std::string PostgresStore::runStatus(const std::string& runId) {
    std::string status;
    withConnection([&](pqxx::connection_base& c) {
        pqxx::nontransaction t(c);
        const auto r = t.exec_params("SELECT status FROM runs WHERE id = $1", runId);
        status = r.empty() ? std::string() : r[0][0].as<std::string>();
    });
    return status;
}

std::optional<Store::Refusal> PostgresStore::refusal(const std::string& digest) {
    std::optional<Refusal> found;
    withConnection([&](pqxx::connection_base& c) {
        pqxx::nontransaction t(c);
        const auto r = t.exec_params("SELECT reason, message FROM refused_records WHERE digest = $1", digest);
        found.reset();
        if (!r.empty()) {
            found = Refusal{r[0][0].as<std::string>(), r[0][1].as<std::string>()};
        }
    });
    return found;
}

void PostgresStore::rememberRefusal(const std::string& digest, const Refusal& refusal, std::int64_t nowMs,
                                    std::int64_t forgetBeforeMs) {
    withConnection([&](pqxx::connection_base& c) {
        pqxx::work t(c);
        t.exec_params("DELETE FROM refused_records WHERE refused_ms < $1", forgetBeforeMs);
        t.exec_params(
            "INSERT INTO refused_records (digest, reason, message, refused_ms) VALUES ($1, $2, $3, $4) "
            "ON CONFLICT (digest) DO UPDATE SET refused_ms = excluded.refused_ms",
            digest, refusal.reason, refusal.message, nowMs);
        t.commit();
    });
}

std::vector<Store::LegacyRun> PostgresStore::legacyFingerprints(std::size_t limit) {
    std::vector<LegacyRun> runs;
    withConnection([&](pqxx::connection_base& c) {
        pqxx::nontransaction t(c);
        runs.clear();
        for (const auto& row : t.exec_params("SELECT id, record FROM runs WHERE fingerprint LIKE 'seed:%' OR "
                                             "fingerprint LIKE 'inputs:%' ORDER BY seq LIMIT $1",
                                             static_cast<std::int64_t>(limit))) {
            runs.push_back({row[0].as<std::string>(), row[1].as<std::string>()});
        }
    });
    return runs;
}

std::string PostgresStore::rewriteFingerprint(const std::string& runId, const std::string& fingerprint) {
    std::string original;
    withConnection([&](pqxx::connection_base& c) {
        original.clear();
        pqxx::work t(c);
        const auto mine = t.exec_params("SELECT board, seq FROM runs WHERE id = $1 FOR UPDATE", runId);
        if (mine.empty()) {
            return;
        }
        const auto board = mine[0][0].as<std::string>();
        const auto seq = mine[0][1].as<std::int64_t>();
        const auto other =
            t.exec_params("SELECT id, seq FROM runs WHERE board = $1 AND fingerprint = $2 AND id <> $3",
                          board, fingerprint, runId);
        std::string copy = runId;
        if (!other.empty()) {
            original = other[0][0].as<std::string>();
            if (other[0][1].as<std::int64_t>() > seq) {
                std::swap(original, copy);
            }
            const auto owner = t.exec_params(
                "UPDATE runs SET fingerprint = $2 || '/' || id, status = 'held', review = $3 WHERE id = $1 "
                "RETURNING player_id",
                copy, fingerprint,
                fmt::format("plays as run {} does (found when its fingerprint was rewritten)", original));
            if (!owner.empty()) {
                (void)rebuildEntry(t, board, owner[0][0].as<std::string>());
            }
        }
        if (original.empty() || copy != runId) {
            t.exec_params("UPDATE runs SET fingerprint = $2 WHERE id = $1", runId, fingerprint);
        }
        t.commit();
    });
    return original;
}

std::vector<Store::RunRow> PostgresStore::heldRuns(std::size_t limit) {
    std::vector<RunRow> rows;
    withConnection([&](pqxx::connection_base& c) {
        pqxx::nontransaction t(c);
        rows = readRunRows(
            t.exec_params(fmt::format("{} WHERE r.status = 'held' ORDER BY r.seq LIMIT $1", kRunRowColumns),
                          static_cast<std::int64_t>(limit)));
    });
    return rows;
}

std::optional<std::string> PostgresStore::approveRun(const std::string& runId, const Note& note) {
    std::optional<std::string> changed;
    withConnection([&](pqxx::connection_base& c) {
        changed.reset();
        pqxx::work t(c);
        const auto owner = t.exec_params("SELECT player_id FROM runs WHERE id = $1", runId);
        if (owner.empty() || !lockPlayer(t, owner[0][0].as<std::string>())) {
            return;
        }
        const auto r = t.exec_params("SELECT board, player_id, status, score FROM runs WHERE id = $1", runId);
        const auto board = r[0][0].as<std::string>();
        const auto status = r[0][2].as<std::string>();
        if (status != "held") {
            changed = fmt::format("nothing: the run is {}, not held", status);
        } else {
            t.exec_params("UPDATE runs SET status = 'listed' WHERE id = $1", runId);
            const bool entry = rebuildEntry(t, board, r[0][1].as<std::string>()) == runId;
            changed = fmt::format("held -> listed on {} ({} points){}", board, r[0][3].as<std::int64_t>(),
                                  entry ? ", now the player's entry" : "");
        }
        writeAudit(t, runId, note, *changed);
        t.commit();
    });
    return changed;
}

std::optional<std::string> PostgresStore::removeRun(const std::string& runId, const Note& note) {
    std::optional<std::string> changed;
    withConnection([&](pqxx::connection_base& c) {
        changed.reset();
        pqxx::work t(c);
        const auto owner = t.exec_params("SELECT player_id FROM runs WHERE id = $1", runId);
        if (owner.empty() || !lockPlayer(t, owner[0][0].as<std::string>())) {
            return;
        }
        const auto r = t.exec_params("SELECT board, player_id, status, score FROM runs WHERE id = $1", runId);
        const auto board = r[0][0].as<std::string>();
        const auto player = r[0][1].as<std::string>();
        const auto status = r[0][2].as<std::string>();
        if (status == "removed") {
            changed = "nothing: the run was removed before";
        } else {
            t.exec_params("UPDATE runs SET status = 'removed' WHERE id = $1", runId);
            t.exec_params("UPDATE players SET removed_runs = removed_runs + 1 WHERE id = $1", player);
            const std::string entry = rebuildEntry(t, board, player);
            changed = fmt::format(
                "{} -> removed on {} ({} points); the player's entry is {}; their later runs are held",
                status, board, r[0][3].as<std::int64_t>(), entry.empty() ? "gone" : "run " + entry);
        }
        writeAudit(t, runId, note, *changed);
        t.commit();
    });
    return changed;
}

std::optional<std::string> PostgresStore::setBanned(const std::string& playerId, bool banned,
                                                    const Note& note) {
    std::optional<std::string> changed;
    withConnection([&](pqxx::connection_base& c) {
        changed.reset();
        pqxx::work t(c);
        const auto r = t.exec_params("SELECT banned FROM players WHERE id = $1 FOR UPDATE", playerId);
        if (r.empty()) {
            return;
        }
        if (r[0][0].as<bool>() == banned) {
            changed = fmt::format("nothing: the player was {} before", banned ? "banned" : "not banned");
        } else {
            t.exec_params("UPDATE players SET banned = $2 WHERE id = $1", playerId, banned);
            std::size_t entries = 0;
            for (const auto& board : boardsOf(t, playerId)) {
                entries += rebuildEntry(t, board, playerId).empty() ? 0 : 1;
            }
            changed = banned ? std::string("banned: their entries leave every board; their runs are refused")
                             : fmt::format("unbanned: {} entries back on their boards", entries);
        }
        writeAudit(t, playerId, note, *changed);
        t.commit();
    });
    return changed;
}

std::optional<std::string> PostgresStore::moderateName(const std::string& playerId, const std::string& name,
                                                       const Note& note) {
    std::optional<std::string> changed;
    withConnection([&](pqxx::connection_base& c) {
        changed.reset();
        pqxx::work t(c);
        const auto r = t.exec_params("SELECT name FROM players WHERE id = $1 FOR UPDATE", playerId);
        if (r.empty()) {
            return;
        }
        changed = fmt::format("name '{}' -> '{}'", r[0][0].as<std::string>(), name);
        t.exec_params("UPDATE players SET name = $2 WHERE id = $1", playerId, name);
        writeAudit(t, playerId, note, *changed);
        t.commit();
    });
    return changed;
}

std::string PostgresStore::resetBoard(const std::string& board, const Note& note) {
    std::string changed;
    withConnection([&](pqxx::connection_base& c) {
        pqxx::work t(c);
        const auto entries =
            t.exec_params("DELETE FROM board_entries WHERE board = $1", board).affected_rows();
        t.exec_params("DELETE FROM board_scores WHERE board = $1", board);
        const auto runs = t.exec_params("DELETE FROM runs WHERE board = $1", board).affected_rows();
        const auto tickets = t.exec_params("UPDATE run_tickets SET spent_ms = $2, outcome = 'reset' WHERE "
                                           "board = $1 AND spent_ms IS NULL",
                                           board, note.atMs)
                                 .affected_rows();
        changed =
            fmt::format("{} runs and {} entries removed, {} open tickets spent", runs, entries, tickets);
        writeAudit(t, board, note, changed);
        t.commit();
    });
    return changed;
}

std::optional<std::string> PostgresStore::erasePlayer(const std::string& playerId, const Note& note) {
    std::optional<std::string> changed;
    withConnection([&](pqxx::connection_base& c) {
        changed.reset();
        pqxx::work t(c);
        if (!lockPlayer(t, playerId)) {
            return;
        }
        const auto entries = t.exec_params(
            "SELECT board, score FROM board_entries WHERE player_id = $1 ORDER BY score", playerId);
        for (const auto& e : entries) {
            addPlayers(t, e[0].as<std::string>(), e[1].as<std::int32_t>(), -1);
        }
        t.exec_params("DELETE FROM board_entries WHERE player_id = $1", playerId);
        const auto runs = t.exec_params("DELETE FROM runs WHERE player_id = $1", playerId).affected_rows();
        const auto tickets =
            t.exec_params("DELETE FROM run_tickets WHERE player_id = $1", playerId).affected_rows();
        t.exec_params("UPDATE moderation_audit SET changed = '(erased)' WHERE target = $1", playerId);
        t.exec_params("DELETE FROM players WHERE id = $1", playerId);
        changed = fmt::format("erased: the player, {} runs, {} entries and {} tickets", runs, entries.size(),
                              tickets);
        writeAudit(t, playerId, note, *changed);
        t.commit();
    });
    return changed;
}

std::optional<std::string> PostgresStore::replaceToken(const std::string& playerId,
                                                       const std::string& tokenHash, const Note& note) {
    std::optional<std::string> changed;
    withConnection([&](pqxx::connection_base& c) {
        changed.reset();
        pqxx::work t(c);
        if (t.exec_params("UPDATE players SET token_hash = $2 WHERE id = $1", playerId, tokenHash)
                .affected_rows() == 0) {
            return;
        }
        changed = "token revoked: the player's client must sign up again";
        writeAudit(t, playerId, note, *changed);
        t.commit();
    });
    return changed;
}

void PostgresStore::audit(const std::string& target, const Note& note, const std::string& changed) {
    withConnection([&](pqxx::connection_base& c) {
        pqxx::work t(c);
        writeAudit(t, target, note, changed);
        t.commit();
    });
}

std::vector<Store::AuditEntry> PostgresStore::auditLog(std::size_t limit) {
    std::vector<AuditEntry> rows;
    withConnection([&](pqxx::connection_base& c) {
        pqxx::nontransaction t(c);
        rows.clear();
        for (const auto& f :
             t.exec_params("SELECT seq, at_ms, command, target, reason, changed FROM moderation_audit "
                           "ORDER BY seq DESC LIMIT $1",
                           static_cast<std::int64_t>(limit))) {
            rows.push_back({f[0].as<std::int64_t>(), f[1].as<std::int64_t>(), f[2].as<std::string>(),
                            f[3].as<std::string>(), f[4].as<std::string>(), f[5].as<std::string>()});
        }
        std::reverse(rows.begin(), rows.end());
    });
    return rows;
}

std::vector<Store::RunRow> PostgresStore::boardRuns(const std::string& board) {
    std::vector<RunRow> rows;
    withConnection([&](pqxx::connection_base& c) {
        pqxx::nontransaction t(c);
        rows = readRunRows(
            t.exec_params(fmt::format("{} WHERE r.board = $1 ORDER BY r.seq", kRunRowColumns), board));
    });
    return rows;
}

std::optional<Store::PlayerData> PostgresStore::playerData(const std::string& playerId) {
    std::optional<PlayerData> data;
    withConnection([&](pqxx::connection_base& c) {
        data.reset();
        ReadTx t(c);
        const auto p = t.exec_params(
            "SELECT id, name, created_ms, banned, removed_runs FROM players WHERE id = $1", playerId);
        if (p.empty()) {
            return;
        }
        PlayerData d;
        d.player = {p[0][0].as<std::string>(), p[0][1].as<std::string>()};
        d.createdMs = p[0][2].as<std::int64_t>();
        d.trust = {p[0][3].as<bool>(), p[0][4].as<std::int64_t>()};
        d.runs = readRunRows(
            t.exec_params(fmt::format("{} WHERE r.player_id = $1 ORDER BY r.seq", kRunRowColumns), playerId));
        for (const auto& row : t.exec_params(
                 fmt::format("{} WHERE player_id = $1 ORDER BY issued_ms, seq", kTicketColumns), playerId)) {
            d.tickets.push_back(readTicket(row));
        }
        data = std::move(d);
    });
    return data;
}

// --- end of run tickets, review and moderation -----------------------------------

} // namespace glintway::server
