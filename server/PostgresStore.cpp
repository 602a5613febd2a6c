#include "server/PostgresStore.hpp"

#include "contract/BoardName.hpp"
#include "server/Crypto.hpp"
#include "server/Migrations.hpp"

#include <fmt/format.h>
#include <pqxx/pqxx>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <regex>
#include <set>
#include <utility>

namespace glintway::server {

struct PostgresStore::Connection {
    Connection(const std::string& url, std::uint64_t gen) : db(url), generation(gen) {}
    pqxx::connection db;
    std::uint64_t generation;
};

namespace {

// Any number will do, as long as every process uses the same one.
constexpr std::int64_t kMigrationLock = 0x676c696e74776179; // "glintway"
constexpr int kRetries = 5;

using ReadTx = pqxx::transaction<pqxx::repeatable_read, pqxx::read_only>;

// A fault of our own inside a call (a rule of the data broken).
struct Fault {
    std::string code;
    std::string message;
};

std::int64_t wallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

const std::string kTotal = "(SELECT COALESCE(SUM(players), 0) FROM board_scores WHERE board = $1)::BIGINT";
const std::string kEntry = "e.player_id, p.name, e.score, e.run_id, e.achieved_ms, e.sort_key";

// Refill, then take what the bucket holds up to `most` ($5) if it holds
// `least` ($4): $2 rate a second, $3 burst, $6 now (ms).
std::string takeTokensSql() {
    const std::string level =
        "LEAST($3::DOUBLE PRECISION, b.tokens + GREATEST(0, $6::BIGINT - b.updated_ms) * "
        "$2::DOUBLE PRECISION / 1000.0)";
    const std::string taken = fmt::format(
        "(CASE WHEN {0} >= $4::DOUBLE PRECISION THEN LEAST({0}, $5::DOUBLE PRECISION) ELSE 0 END)", level);
    const std::string first = "(CASE WHEN $3::DOUBLE PRECISION >= $4::DOUBLE PRECISION THEN "
                              "LEAST($3::DOUBLE PRECISION, $5::DOUBLE PRECISION) ELSE 0 END)";
    return fmt::format("INSERT INTO rate_buckets AS b (key, tokens, taken, updated_ms) "
                       "VALUES ($1, $3::DOUBLE PRECISION - {0}, {0}, $6::BIGINT) "
                       "ON CONFLICT (key) DO UPDATE SET taken = {1}, tokens = {2} - {1}, "
                       "updated_ms = GREATEST(b.updated_ms, $6::BIGINT) RETURNING tokens, taken",
                       first, taken, level);
}

// The statements every pooled connection prepares.
const std::map<std::string, std::string>& statements() {
    static const std::map<std::string, std::string> list{
        {"player_by_token", "SELECT id, name FROM players WHERE token_hash = $1"},
        {"standing", "SELECT score, sort_key, run_id, board_rank($1, sort_key), " + kTotal +
                         " FROM board_entries WHERE board = $1 AND player_id = $2"},
        {"top", "WITH k AS (SELECT board_key_at($1, $3) AS key) SELECT x.*, " + kTotal +
                    " FROM k LEFT JOIN LATERAL (SELECT " + kEntry +
                    " FROM board_entries e JOIN players p ON p.id = e.player_id"
                    " WHERE e.board = $1 AND e.sort_key >= k.key ORDER BY e.sort_key LIMIT $2) x ON TRUE"},
        {"after",
         "WITH page AS (SELECT " + kEntry +
             " FROM board_entries e JOIN players p ON p.id = e.player_id"
             " WHERE e.board = $1 AND e.sort_key > $2 ORDER BY e.sort_key LIMIT $3),"
             // The rank of the first row only, once: the rest follow it.
             " first AS MATERIALIZED (SELECT board_rank($1, (SELECT MIN(sort_key) FROM page)) AS rank, " +
             kTotal +
             " AS total)"
             " SELECT page.*, first.rank, first.total FROM page CROSS JOIN first ORDER BY page.sort_key"},
        {"around",
         "WITH me AS MATERIALIZED (SELECT sort_key, board_rank($1, sort_key) AS rank, " + kTotal +
             " AS total FROM board_entries WHERE board = $1 AND player_id = $2),"
             " rows AS (SELECT x.* FROM me CROSS JOIN LATERAL (SELECT " +
             kEntry +
             " FROM board_entries e JOIN players p ON p.id = e.player_id"
             " WHERE e.board = $1 AND e.sort_key < me.sort_key ORDER BY e.sort_key DESC LIMIT $3) x"
             " UNION ALL SELECT x.* FROM me CROSS JOIN LATERAL (SELECT " +
             kEntry +
             " FROM board_entries e JOIN players p ON p.id = e.player_id"
             " WHERE e.board = $1 AND e.sort_key >= me.sort_key ORDER BY e.sort_key LIMIT $3 + 1) x)"
             " SELECT rows.*, me.sort_key, me.rank, me.total FROM rows CROSS JOIN me ORDER BY rows.sort_key"},
        {"entries_of", "SELECT " + kEntry + ", board_rank($1, e.sort_key), " + kTotal +
                           " FROM board_entries e JOIN players p ON p.id = e.player_id"
                           " WHERE e.board = $1 AND e.player_id = ANY ($2::TEXT[]) ORDER BY e.sort_key"},
        {"run", "SELECT r.id, r.board, r.player_id, p.name, r.score, r.steps, r.record, r.accepted_ms, "
                "r.status FROM runs r JOIN players p ON p.id = r.player_id WHERE r.id = $1"},
        {"take_tokens", takeTokensSql()},
        // A cost below 0 gives tokens back, up to the burst.
        {"charge_tokens",
         "INSERT INTO rate_buckets AS b (key, tokens, taken, updated_ms)"
         " VALUES ($1, LEAST($3::DOUBLE PRECISION, GREATEST(-$3::DOUBLE PRECISION, $3::DOUBLE PRECISION -"
         " $4::DOUBLE PRECISION)), $4::DOUBLE PRECISION, $5::BIGINT)"
         " ON CONFLICT (key) DO UPDATE SET tokens = LEAST($3::DOUBLE PRECISION, GREATEST(-$3::DOUBLE "
         "PRECISION,"
         " LEAST($3::DOUBLE PRECISION,"
         " b.tokens + GREATEST(0, $5::BIGINT - b.updated_ms) * $2::DOUBLE PRECISION / 1000.0)"
         " - $4::DOUBLE PRECISION)), taken = $4::DOUBLE PRECISION,"
         " updated_ms = GREATEST(b.updated_ms, $5::BIGINT)"},
    };
    return list;
}

Store::Entry entryOf(const pqxx::row& row) {
    Store::Entry e;
    e.playerId = row[0].as<std::string>();
    e.name = row[1].as<std::string>();
    e.score = row[2].as<std::int32_t>();
    e.runId = row[3].as<std::string>();
    e.achievedMs = row[4].as<std::int64_t>();
    e.key = row[5].as<std::int64_t>();
    return e;
}

std::optional<Store::Standing> standingOf(pqxx::transaction_base& t, const std::string& board,
                                          const std::string& playerId) {
    const auto r = t.exec_prepared("standing", board, playerId);
    if (r.empty()) {
        return std::nullopt;
    }
    Store::Standing standing;
    standing.board = board;
    standing.best = r[0][0].as<std::int32_t>();
    standing.bestRunId = r[0][2].as<std::string>();
    standing.rank = r[0][3].as<std::int64_t>();
    standing.of = r[0][4].as<std::int64_t>();
    return standing;
}

// Moves one entry of a board from `from` (none: a new entry) to `to` (none:
// the entry goes) in the counts of every level, in one order for every
// transaction.
void recount(pqxx::transaction_base& t, const std::string& board, std::optional<std::int64_t> from,
             std::optional<std::int64_t> to) {
    for (const auto& [level, bucket, d] : Store::indexDeltas(from, to)) {
        if (level == 0) {
            t.exec_params(
                "INSERT INTO board_scores (board, score, players) VALUES ($1, $2, $3) "
                "ON CONFLICT (board, score) DO UPDATE SET players = board_scores.players + excluded.players",
                board, static_cast<std::int32_t>(bucket), d);
            if (d < 0) {
                t.exec_params("DELETE FROM board_scores WHERE board = $1 AND score = $2 AND players <= 0",
                              board, static_cast<std::int32_t>(bucket));
            }
        } else {
            t.exec_params("INSERT INTO board_blocks (board, level, block, players) VALUES ($1, $2, $3, $4) "
                          "ON CONFLICT (board, level, block) DO UPDATE SET players = board_blocks.players + "
                          "excluded.players",
                          board, level, bucket, d);
            if (d < 0) {
                t.exec_params("DELETE FROM board_blocks WHERE board = $1 AND level = $2 AND block = $3 "
                              "AND players <= 0",
                              board, level, bucket);
            }
        }
    }
}

// Makes the run the player's entry on `board` if it beats the one there.
Store::Standing enter(pqxx::transaction_base& t, const std::string& board, const Store::NewRun& run,
                      std::int64_t key) {
    const auto entry = t.exec_params(
        "SELECT score, sort_key FROM board_entries WHERE board = $1 AND player_id = $2", board, run.playerId);
    bool newBest = false;
    if (entry.empty()) {
        t.exec_params("INSERT INTO board_entries (board, player_id, score, sort_key, run_id, achieved_ms) "
                      "VALUES ($1, $2, $3, $4, $5, $6)",
                      board, run.playerId, run.score, key, run.id, run.acceptedMs);
        recount(t, board, std::nullopt, key);
        newBest = true;
    } else if (const auto old = entry[0][0].as<std::int32_t>(); run.score > old) {
        t.exec_params("UPDATE board_entries SET score = $3, sort_key = $4, run_id = $5, achieved_ms = $6 "
                      "WHERE board = $1 AND player_id = $2",
                      board, run.playerId, run.score, key, run.id, run.acceptedMs);
        recount(t, board, entry[0][1].as<std::int64_t>(), key);
        newBest = true;
    }
    auto standing = standingOf(t, board, run.playerId);
    if (!standing) {
        throw Fault{Store::kFailed, "postgres: an entry just written is gone"};
    }
    standing->newBest = newBest;
    return *standing;
}

// The run already on `board` with this fingerprint, as a submission's answer.
std::optional<Store::ReviewedResult> reviewedExisting(pqxx::transaction_base& t, const std::string& board,
                                                      const std::string& fingerprint,
                                                      const std::string& playerId) {
    const auto r =
        t.exec_params("SELECT id, player_id, score, status FROM runs WHERE board = $1 AND fingerprint = $2",
                      board, fingerprint);
    if (r.empty()) {
        return std::nullopt;
    }
    auto result = Store::earlierRunAnswer(r[0][0].as<std::string>(), r[0][2].as<std::int32_t>(),
                                          r[0][3].as<std::string>(), r[0][1].as<std::string>() == playerId);
    if (result.kind == Store::ReviewedResult::Kind::repeated && !result.held) {
        if (auto standing = standingOf(t, board, playerId)) {
            result.submit.standing = *standing;
        }
    }
    return result;
}

// A text[] literal of ids (each quoted; the ids are checked UUIDs anyway).
std::string textArray(const std::vector<std::string>& items) {
    std::string out = "{";
    for (std::size_t i = 0; i < std::min(items.size(), Store::kMaxIds); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += '"';
        for (const char c : items[i]) {
            if (c == '"' || c == '\\') {
                out += '\\';
            }
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

// The Error of a database fault.
glintway::Error errorOf(const pqxx::sql_error& e) {
    const std::string& state = e.sqlstate();
    if (state == "53100") {
        return {Store::kFull, fmt::format("postgres: {}", e.what())};
    }
    if (state == "25006" || state.starts_with("42501")) {
        return {Store::kReadOnly, fmt::format("postgres: {}", e.what())};
    }
    if (state.starts_with("53") || state.starts_with("57") || state.starts_with("08")) {
        // No resources, a statement timed out, the server shutting down, a lost link.
        return {Store::kUnavailable, fmt::format("postgres: {}", e.what())};
    }
    return {Store::kFailed, fmt::format("postgres: {}", e.what())};
}

// Whether the server sent anything on an idle connection: a healthy one
// has nothing to read between statements.
bool said(PostgresStore::Connection& c);

} // namespace

namespace {

bool said(PostgresStore::Connection& c) {
    const int fd = c.db.sock();
    if (fd < 0) {
        return true;
    }
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) != 0;
}

} // namespace

PostgresStore::PostgresStore(const std::string& url, std::size_t connections)
    : url_(withConnectTimeout(url)), process_(Crypto::randomId()),
      maxConnections_(std::max<std::size_t>(1, connections)) {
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

std::string PostgresStore::withConnectTimeout(const std::string& url) {
    if (url.find("connect_timeout") != std::string::npos) {
        return url;
    }
    if (url.starts_with("postgresql://") || url.starts_with("postgres://")) {
        return fmt::format("{}{}connect_timeout={}", url, url.find('?') == std::string::npos ? '?' : '&',
                           kConnectTimeoutSeconds);
    }
    return fmt::format("{}{}connect_timeout={}", url, url.empty() ? "" : " ", kConnectTimeoutSeconds);
}

std::unique_ptr<PostgresStore::Connection> PostgresStore::connect(bool pooled) const {
    auto c = std::make_unique<Connection>(url_, generation_.load());
    // libpqxx 6 would connect again behind our back after a fault, without
    // the session's settings below (and leaking a result on the way): a
    // broken connection is dropped here instead, and a new one made.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    c->db.inhibit_reactivation(true);
#pragma GCC diagnostic pop
    if (pooled) {
        pqxx::nontransaction t(c->db);
        t.exec(fmt::format("SET statement_timeout = {}; SET idle_in_transaction_session_timeout = {}",
                           kStatementTimeoutMs, 3 * kStatementTimeoutMs));
        t.commit();
        for (const auto& [name, sql] : statements()) {
            c->db.prepare(name, sql);
        }
    }
    return c;
}

Result<void> PostgresStore::withConnection(const std::function<void(pqxx::connection_base&)>& work) {
    bool retriedLost = false;
    for (int attempt = 1;; ++attempt) {
        std::unique_ptr<Connection> c;
        {
            std::unique_lock lock(mutex_);
            free_.wait(lock, [&] { return !idle_.empty() || open_ < maxConnections_; });
            // Connections from before the last fault may be dead, and so is
            // one the server has written to while idle (its goodbye on a
            // shutdown, or the close itself): drop them, unused.
            while (!idle_.empty() &&
                   (idle_.back()->generation != generation_.load() || said(*idle_.back()))) {
                idle_.pop_back();
                --open_;
            }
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
                c = connect(true);
            }
            work(c->db);
            release(true);
            return {};
        } catch (const Fault& f) {
            release(true);
            return fail(f.code, f.message);
        } catch (const pqxx::deadlock_detected& e) {
            release(true);
            if (attempt >= kRetries) {
                return fail(kUnavailable, fmt::format("postgres: {}", e.what()));
            }
        } catch (const pqxx::serialization_failure& e) {
            release(true);
            if (attempt >= kRetries) {
                return fail(kUnavailable, fmt::format("postgres: {}", e.what()));
            }
        } catch (const pqxx::in_doubt_error& e) {
            release(false);
            ++generation_;
            return fail(kUnavailable, fmt::format("postgres: commit in doubt: {}", e.what()));
        } catch (const pqxx::broken_connection& e) {
            // Nothing was committed (a lost commit is in_doubt_error): the
            // call may go again, once, on a connection made now.
            release(false);
            ++generation_;
            if (retriedLost) {
                return fail(kUnavailable, fmt::format("postgres: connection lost: {}", e.what()));
            }
            retriedLost = true;
        } catch (const pqxx::sql_error& e) {
            release(false);
            return fail(errorOf(e));
        } catch (const pqxx::failure& e) {
            release(false);
            return fail(kFailed, fmt::format("postgres: {}", e.what()));
        } catch (...) {
            release(false);
            throw;
        }
    }
}

void PostgresStore::migrate() {
    const auto& list = Migrations::postgres();
    const int known = list.empty() ? 0 : list.back().version;
    std::optional<std::string> refused;
    try {
        // A connection of its own, without the statement timeout: a migration may take long.
        auto c = connect(false);
        {
            pqxx::work t(c->db);
            t.exec_params("SELECT pg_advisory_xact_lock($1)", kMigrationLock);
            t.exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT "
                   "NULL, applied_ms BIGINT NOT NULL)");
            const int newest =
                t.exec1("SELECT COALESCE(MAX(version), 0) FROM schema_migrations")[0].as<int>();
            if (newest > known) {
                refused =
                    fmt::format("postgres: the database is at schema version {}, newer than this server's {}",
                                newest, known);
            }
            t.commit();
        }
        if (refused) {
            throw Store::Error(*refused);
        }
        for (const auto& m : list) {
            pqxx::work t(c->db);
            t.exec_params("SELECT pg_advisory_xact_lock($1)", kMigrationLock);
            if (!t.exec_params("SELECT 1 FROM schema_migrations WHERE version = $1", m.version).empty()) {
                continue;
            }
            t.exec(std::string(m.sql));
            t.exec_params("INSERT INTO schema_migrations (version, name, applied_ms) VALUES ($1, $2, $3)",
                          m.version, std::string(m.name), wallMs());
            t.commit();
        }
    } catch (const pqxx::failure& e) {
        throw Store::Error(fmt::format("postgres: {}", e.what()));
    }
}

Result<bool> PostgresStore::createPlayer(const std::string& id, const std::string& name,
                                         const std::string& tokenHash, std::int64_t createdMs) {
    return collect<bool>([&](pqxx::connection_base& c) {
        pqxx::work t(c);
        const bool made =
            !t.exec_params("INSERT INTO players (id, name, token_hash, created_ms) VALUES ($1, $2, $3, $4) "
                           "ON CONFLICT DO NOTHING RETURNING id",
                           id, name, tokenHash, createdMs)
                 .empty();
        t.commit();
        return made;
    });
}

Result<std::optional<Store::Player>> PostgresStore::playerByTokenHash(const std::string& tokenHash) {
    return collect<std::optional<Player>>([&](pqxx::connection_base& c) -> std::optional<Player> {
        pqxx::nontransaction t(c); // one statement: no BEGIN and COMMIT around it
        const auto rows = t.exec_prepared("player_by_token", tokenHash);
        if (rows.empty()) {
            return std::nullopt;
        }
        return Player{rows[0][0].as<std::string>(), rows[0][1].as<std::string>()};
    });
}

Result<bool> PostgresStore::renamePlayer(const std::string& id, const std::string& name) {
    return collect<bool>([&](pqxx::connection_base& c) {
        pqxx::work t(c);
        const bool changed =
            t.exec_params("UPDATE players SET name = $2 WHERE id = $1", id, name).affected_rows() > 0;
        t.commit();
        return changed;
    });
}

Result<Store::ReviewedResult> PostgresStore::submitReviewedRun(const ReviewedRun& reviewed) {
    const NewRun& run = reviewed.run;
    if (run.score < 0 || run.score > kMaxScore) {
        throw std::invalid_argument(fmt::format("score {} is outside 0..{}", run.score, kMaxScore));
    }
    return collect<ReviewedResult>([&](pqxx::connection_base& c) {
        ReviewedResult result;
        pqxx::work t(c);
        // One player's runs, from any process, are stored one at a time.
        if (t.exec_params("SELECT 1 FROM players WHERE id = $1 FOR UPDATE", run.playerId).empty()) {
            throw Fault{kFailed, "postgres: a run of an unknown player"};
        }
        if (!reviewed.ticket.empty()) {
            const auto ticket = t.exec_params("SELECT spent_ms IS NOT NULL, COALESCE(run_id, '') FROM "
                                              "run_tickets WHERE ticket = $1 FOR UPDATE",
                                              reviewed.ticket);
            if (ticket.empty() || ticket[0][0].as<bool>()) {
                // Spent by this very run (a retry after a lost answer): its first answer.
                if (!ticket.empty() && !ticket[0][1].as<std::string>().empty()) {
                    if (auto earlier = reviewedExisting(t, run.board, run.fingerprint, run.playerId);
                        earlier && earlier->kind == ReviewedResult::Kind::repeated &&
                        earlier->submit.runId == ticket[0][1].as<std::string>()) {
                        return *earlier;
                    }
                }
                result.kind = ReviewedResult::Kind::ticketSpent;
                return result; // nothing written: the transaction rolls back
            }
        }
        const auto inserted =
            t.exec_params("INSERT INTO runs (id, board, player_id, score, steps, fingerprint, record, "
                          "accepted_ms, status, ticket, review) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, "
                          "NULLIF($10, ''), $11) ON CONFLICT (board, fingerprint) DO NOTHING RETURNING seq",
                          run.id, run.board, run.playerId, run.score, static_cast<std::int64_t>(run.steps),
                          run.fingerprint, run.record, run.acceptedMs,
                          std::string(reviewed.held ? "held" : "listed"), reviewed.ticket, reviewed.review);
        if (inserted.empty()) {
            auto earlier = reviewedExisting(t, run.board, run.fingerprint, run.playerId);
            if (!earlier) {
                throw Fault{kFailed, "postgres: a run conflicted with none"};
            }
            return *earlier; // nothing written: the transaction rolls back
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
            const std::int64_t key = sortKey(run.score, inserted[0][0].as<std::int64_t>());
            // Boards in name order: every transaction takes their rows in one order.
            std::vector<std::string> boards{run.board};
            boards.insert(boards.end(), run.alsoOn.begin(), run.alsoOn.end());
            std::vector<std::size_t> order(boards.size());
            for (std::size_t i = 0; i < order.size(); ++i) {
                order[i] = i;
            }
            std::sort(order.begin(), order.end(),
                      [&](std::size_t a, std::size_t b) { return boards[a] < boards[b]; });
            std::vector<Standing> standings(boards.size());
            for (const std::size_t i : order) {
                standings[i] = enter(t, boards[i], run, key);
            }
            result.submit.standing = standings[0];
            result.submit.newBest = result.submit.standing.newBest;
            result.submit.alsoOn.assign(standings.begin() + 1, standings.end());
        }
        t.commit();
        return result;
    });
}

Result<std::optional<Store::ReviewedResult>> PostgresStore::findReviewedRun(const std::string& board,
                                                                            const std::string& fingerprint,
                                                                            const std::string& playerId) {
    return collect<std::optional<ReviewedResult>>([&](pqxx::connection_base& c) {
        ReadTx t(c);
        return reviewedExisting(t, board, fingerprint, playerId);
    });
}

Result<Store::Page> PostgresStore::top(const std::string& board, std::int64_t limit, std::int64_t offset) {
    return collect<Page>([&](pqxx::connection_base& c) {
        Page page;
        pqxx::nontransaction t(c);
        const auto rows = t.exec_prepared("top", board, std::max<std::int64_t>(0, limit), offset);
        for (const auto& row : rows) {
            page.of = row[6].as<std::int64_t>();
            if (row[0].is_null()) {
                continue; // the one row of an empty page
            }
            Entry e = entryOf(row);
            e.rank = offset + 1 + static_cast<std::int64_t>(page.entries.size());
            page.entries.push_back(std::move(e));
        }
        return page;
    });
}

Result<Store::Page> PostgresStore::after(const std::string& board, std::int64_t key, std::int64_t limit) {
    return collect<Page>([&](pqxx::connection_base& c) {
        Page page;
        pqxx::nontransaction t(c);
        const auto rows = t.exec_prepared("after", board, key, std::max<std::int64_t>(0, limit));
        for (const auto& row : rows) {
            Entry e = entryOf(row);
            e.rank = row[6].as<std::int64_t>() + static_cast<std::int64_t>(page.entries.size());
            page.of = row[7].as<std::int64_t>();
            page.entries.push_back(std::move(e));
        }
        if (rows.empty()) {
            page.of = t.exec_params1("SELECT " + kTotal, board)[0].as<std::int64_t>();
        }
        return page;
    });
}

Result<std::optional<Store::Page>> PostgresStore::around(const std::string& board,
                                                         const std::string& playerId, std::int64_t n) {
    n = std::max<std::int64_t>(0, n);
    return collect<std::optional<Page>>([&](pqxx::connection_base& c) -> std::optional<Page> {
        pqxx::nontransaction t(c);
        const auto rows = t.exec_prepared("around", board, playerId, n);
        if (rows.empty()) {
            return std::nullopt;
        }
        Page p;
        const auto key = rows[0][6].as<std::int64_t>();
        const auto rank = rows[0][7].as<std::int64_t>();
        p.of = rows[0][8].as<std::int64_t>();
        std::int64_t mine = 0;
        for (const auto& row : rows) {
            if (row[5].as<std::int64_t>() == key) {
                mine = static_cast<std::int64_t>(p.entries.size());
            }
            p.entries.push_back(entryOf(row));
        }
        for (std::size_t i = 0; i < p.entries.size(); ++i) {
            p.entries[i].rank = rank + static_cast<std::int64_t>(i) - mine;
        }
        return p;
    });
}

Result<Store::Page> PostgresStore::entriesOf(const std::string& board,
                                             const std::vector<std::string>& playerIds) {
    return collect<Page>([&](pqxx::connection_base& c) {
        Page page;
        ReadTx t(c); // the ranks of one snapshot
        const auto rows = t.exec_prepared("entries_of", board, textArray(playerIds));
        for (const auto& row : rows) {
            Entry e = entryOf(row);
            e.rank = row[6].as<std::int64_t>();
            page.entries.push_back(std::move(e));
        }
        page.of = rows.empty() ? t.exec_params1("SELECT " + kTotal, board)[0].as<std::int64_t>()
                               : rows[0][7].as<std::int64_t>();
        return page;
    });
}

Result<std::optional<Store::Standing>> PostgresStore::standing(const std::string& board,
                                                               const std::string& playerId) {
    return collect<std::optional<Standing>>([&](pqxx::connection_base& c) {
        pqxx::nontransaction t(c);
        return standingOf(t, board, playerId);
    });
}

Result<std::optional<Store::StoredRun>> PostgresStore::run(const std::string& id) {
    return collect<std::optional<StoredRun>>([&](pqxx::connection_base& c) -> std::optional<StoredRun> {
        pqxx::nontransaction t(c);
        const auto rows = t.exec_prepared("run", id);
        if (rows.empty()) {
            return std::nullopt;
        }
        StoredRun s;
        s.id = rows[0][0].as<std::string>();
        s.board = rows[0][1].as<std::string>();
        s.playerId = rows[0][2].as<std::string>();
        s.playerName = rows[0][3].as<std::string>();
        s.score = rows[0][4].as<std::int32_t>();
        s.steps = static_cast<std::uint32_t>(rows[0][5].as<std::int64_t>());
        s.record = rows[0][6].as<std::string>();
        s.acceptedMs = rows[0][7].as<std::int64_t>();
        s.status = rows[0][8].as<std::string>();
        return s;
    });
}

Result<std::string> PostgresStore::secret(const std::string& name, const std::string& candidate) {
    return collect<std::string>([&](pqxx::connection_base& c) {
        pqxx::work t(c);
        t.exec_params("INSERT INTO server_secrets (name, value) VALUES ($1, $2) ON CONFLICT DO NOTHING", name,
                      candidate);
        const auto rows = t.exec_params("SELECT value FROM server_secrets WHERE name = $1", name);
        if (rows.empty()) {
            throw Fault{kFailed, "postgres: a stored secret vanished"};
        }
        auto value = rows[0][0].as<std::string>();
        t.commit();
        return value;
    });
}

Result<Store::Taken> PostgresStore::takeTokens(const std::string& key, BucketRule rule, double least,
                                               double most, std::int64_t nowMs) {
    if (rule.perSecond <= 0.0) {
        return Taken{most, 0.0};
    }
    rule.burst = std::max(1.0, rule.burst);
    least = std::min(least, rule.burst);
    most = std::max(least, most);
    return collect<Taken>([&](pqxx::connection_base& c) {
        pqxx::nontransaction t(c);
        const auto row = t.exec_prepared1("take_tokens", key, rule.perSecond, rule.burst, least, most, nowMs);
        const double left = row[0].as<double>();
        Taken taken;
        taken.tokens = row[1].as<double>();
        taken.waitSeconds = taken.tokens > 0.0 ? 0.0 : std::max(0.0, (least - left) / rule.perSecond);
        return taken;
    });
}

Result<void> PostgresStore::chargeTokens(const std::string& key, BucketRule rule, double cost,
                                         std::int64_t nowMs) {
    if (rule.perSecond <= 0.0) {
        return {};
    }
    rule.burst = std::max(1.0, rule.burst);
    return withConnection([&](pqxx::connection_base& c) {
        pqxx::nontransaction t(c);
        t.exec_prepared("charge_tokens", key, rule.perSecond, rule.burst, cost, nowMs);
    });
}

Store::Health PostgresStore::probe() {
    Health h;
    const int known = Migrations::postgres().empty() ? 0 : Migrations::postgres().back().version;
    std::lock_guard lock(probeMutex_);
    // Its own connection: a pool busy with slow work must not make the probe wait.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (!probeConnection_) {
                probeConnection_ = connect(false);
            }
            {
                pqxx::nontransaction t(probeConnection_->db);
                t.exec("SET statement_timeout = 2000");
                const int version =
                    t.exec1("SELECT COALESCE(MAX(version), 0) FROM schema_migrations")[0].as<int>();
                h.reachable = true;
                h.migrated = version == known;
                if (!h.migrated) {
                    h.why = fmt::format("the database is at schema version {}, this server at {}", version,
                                        known);
                }
            }
            pqxx::work t(probeConnection_->db);
            const std::int64_t now = wallMs();
            t.exec_params("INSERT INTO server_heartbeats (process, beat_ms) VALUES ($1, $2) "
                          "ON CONFLICT (process) DO UPDATE SET beat_ms = excluded.beat_ms",
                          process_, now);
            if (++probes_ % 60 == 1) {
                // Buckets idle for an hour are full again: forget them.
                t.exec_params("DELETE FROM server_heartbeats WHERE beat_ms < $1", now - 24 * 3600 * 1000);
                t.exec_params("DELETE FROM rate_buckets WHERE updated_ms < $1", now - 3600 * 1000);
            }
            t.commit();
            h.writable = true;
            return h;
        } catch (const pqxx::broken_connection& e) {
            // The database went away (or came back): pooled connections are suspect.
            probeConnection_.reset();
            ++generation_;
            h = Health{};
            h.why = fmt::format("postgres: {}", e.what());
        } catch (const pqxx::sql_error& e) {
            probeConnection_.reset();
            h.writable = false;
            h.why = errorOf(e).message;
            return h;
        } catch (const pqxx::failure& e) {
            probeConnection_.reset();
            ++generation_;
            h = Health{};
            h.why = fmt::format("postgres: {}", e.what());
            return h;
        }
    }
    return h;
}

int PostgresStore::schemaVersion() {
    int version = 0;
    (void)withConnection([&](pqxx::connection_base& c) {
        pqxx::read_transaction t(c);
        version = t.exec1("SELECT COALESCE(MAX(version), 0) FROM schema_migrations")[0].as<int>();
    });
    return version;
}

// --- Run tickets, review and moderation ------------------------------------------

namespace {

const std::string kRunRowColumns =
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
        row.run.status = f[8].as<std::string>();
        row.status = row.run.status;
        row.ticket = f[9].as<std::string>();
        row.review = f[10].as<std::string>();
        rows.push_back(std::move(row));
    }
    return rows;
}

const std::string kTicketColumns = "SELECT ticket, player_id, board, seed, issued_ms, expires_ms, spent_ms, "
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

// The player of the run, locked as lockPlayer does. false: no such run.
bool lockRunOwner(pqxx::transaction_base& t, const std::string& runId) {
    const auto owner = t.exec_params("SELECT player_id FROM runs WHERE id = $1", runId);
    return !owner.empty() && lockPlayer(t, owner[0][0].as<std::string>());
}

// As the SQLite store's: the entry becomes the player's best listed run (on
// a week, of the all-time board's runs accepted in it).
std::string rebuildEntry(pqxx::transaction_base& t, const std::string& board, const std::string& playerId) {
    const Store::RunsOf from = Store::runsOf(board);
    const auto best = t.exec_params(
        "SELECT r.score, r.seq, r.id, r.accepted_ms FROM runs r JOIN players p ON p.id = r.player_id "
        "WHERE r.board = $1 AND r.player_id = $2 AND r.status = 'listed' AND NOT p.banned "
        "AND r.accepted_ms >= $3 AND r.accepted_ms < $4 ORDER BY r.score DESC, r.seq LIMIT 1",
        from.board, playerId, from.fromMs, from.toMs);
    const auto current = t.exec_params(
        "SELECT sort_key, run_id FROM board_entries WHERE board = $1 AND player_id = $2", board, playerId);
    if (!current.empty() && !best.empty() &&
        current[0][1].as<std::string>() == best[0][2].as<std::string>()) {
        return current[0][1].as<std::string>();
    }
    std::optional<std::int64_t> was;
    std::optional<std::int64_t> now;
    if (!current.empty()) {
        was = current[0][0].as<std::int64_t>();
        t.exec_params("DELETE FROM board_entries WHERE board = $1 AND player_id = $2", board, playerId);
    }
    if (!best.empty()) {
        const auto score = best[0][0].as<std::int32_t>();
        now = Store::sortKey(score, best[0][1].as<std::int64_t>());
        t.exec_params("INSERT INTO board_entries (board, player_id, score, sort_key, run_id, achieved_ms) "
                      "VALUES ($1, $2, $3, $4, $5, $6)",
                      board, playerId, score, *now, best[0][2].as<std::string>(),
                      best[0][3].as<std::int64_t>());
    }
    recount(t, board, was, now);
    return best.empty() ? std::string() : best[0][2].as<std::string>();
}

// The run's board's entry and its week's (in name order), worked out anew;
// the board's entry run after.
std::string rebuildWithWeek(pqxx::transaction_base& t, const std::string& board, const std::string& playerId,
                            std::int64_t acceptedMs) {
    std::string entry = rebuildEntry(t, board, playerId);
    if (const std::string week = Store::weekOf(board, acceptedMs); !week.empty()) {
        (void)rebuildEntry(t, week, playerId);
    }
    return entry;
}

// The boards a player has runs or entries on (their runs' weeks among them), in name order.
std::set<std::string> boardsOf(pqxx::transaction_base& t, const std::string& playerId) {
    std::set<std::string> boards;
    for (const auto& row :
         t.exec_params("SELECT board, accepted_ms FROM runs WHERE player_id = $1", playerId)) {
        const auto board = row[0].as<std::string>();
        if (std::string week = Store::weekOf(board, row[1].as<std::int64_t>()); !week.empty()) {
            boards.insert(std::move(week));
        }
        boards.insert(board);
    }
    for (const auto& row : t.exec_params("SELECT board FROM board_entries WHERE player_id = $1", playerId)) {
        boards.insert(row[0].as<std::string>());
    }
    return boards;
}

// Every entry of a board and its rank index goes; the number of entries.
std::int64_t clearBoard(pqxx::transaction_base& t, const std::string& board) {
    const auto entries = t.exec_params("DELETE FROM board_entries WHERE board = $1", board).affected_rows();
    t.exec_params("DELETE FROM board_scores WHERE board = $1", board);
    t.exec_params("DELETE FROM board_blocks WHERE board = $1", board);
    return static_cast<std::int64_t>(entries);
}

} // namespace

template <class F>
auto PostgresStore::moderate(const std::string& target, const Note& note, F&& work)
    -> Result<decltype(work(std::declval<pqxx::transaction_base&>()))> {
    using Changed = decltype(work(std::declval<pqxx::transaction_base&>()));
    return collect<Changed>([&](pqxx::connection_base& c) {
        pqxx::work t(c);
        Changed changed = work(t);
        if (const std::optional<std::string> words = changed) {
            writeAudit(t, target, note, *words);
            t.commit();
        }
        return changed;
    });
}

Result<bool> PostgresStore::issueTicket(const Ticket& ticket, std::size_t keepOpen,
                                        std::int64_t forgetBeforeMs) {
    return collect<bool>([&](pqxx::connection_base& c) {
        pqxx::work t(c);
        if (!lockPlayer(t, ticket.playerId)) {
            throw Fault{kFailed, "postgres: a ticket for an unknown player"};
        }
        t.exec_params("DELETE FROM run_tickets WHERE expires_ms < $1", forgetBeforeMs);
        t.exec_params(
            "UPDATE run_tickets SET spent_ms = $3, outcome = 'replaced' WHERE player_id = $1 AND board = $2 "
            "AND spent_ms IS NULL AND ticket NOT IN (SELECT ticket FROM run_tickets WHERE player_id = $1 "
            "AND board = $2 AND spent_ms IS NULL ORDER BY issued_ms DESC, seq DESC LIMIT $4)",
            ticket.playerId, ticket.board, ticket.issuedMs,
            static_cast<std::int64_t>(keepOpen > 0 ? keepOpen - 1 : 0));
        const bool made =
            !t.exec_params("INSERT INTO run_tickets (ticket, player_id, board, seed, issued_ms, expires_ms) "
                           "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT DO NOTHING RETURNING ticket",
                           ticket.id, ticket.playerId, ticket.board, std::to_string(ticket.seed),
                           ticket.issuedMs, ticket.expiresMs)
                 .empty();
        if (made) {
            t.commit();
        }
        return made;
    });
}

Result<std::optional<Store::Ticket>> PostgresStore::ticket(const std::string& id) {
    return collect<std::optional<Ticket>>([&](pqxx::connection_base& c) -> std::optional<Ticket> {
        pqxx::nontransaction t(c);
        const auto r = t.exec_params(kTicketColumns + "WHERE ticket = $1", id);
        if (r.empty()) {
            return std::nullopt;
        }
        return readTicket(r[0]);
    });
}

Result<bool> PostgresStore::spendTicket(const std::string& id, const std::string& outcome,
                                        std::int64_t nowMs) {
    return collect<bool>([&](pqxx::connection_base& c) {
        pqxx::work t(c);
        const bool spent =
            t.exec_params(
                 "UPDATE run_tickets SET spent_ms = $2, outcome = $3 WHERE ticket = $1 AND spent_ms IS NULL",
                 id, nowMs, outcome)
                .affected_rows() > 0;
        t.commit();
        return spent;
    });
}

Result<std::optional<Store::Trust>> PostgresStore::trustOf(const std::string& playerId) {
    return collect<std::optional<Trust>>([&](pqxx::connection_base& c) -> std::optional<Trust> {
        pqxx::nontransaction t(c);
        const auto r = t.exec_params("SELECT banned, removed_runs FROM players WHERE id = $1", playerId);
        if (r.empty()) {
            return std::nullopt;
        }
        return Trust{r[0][0].as<bool>(), r[0][1].as<std::int64_t>()};
    });
}

Result<std::string> PostgresStore::runStatus(const std::string& runId) {
    return collect<std::string>([&](pqxx::connection_base& c) {
        pqxx::nontransaction t(c);
        const auto r = t.exec_params("SELECT status FROM runs WHERE id = $1", runId);
        return r.empty() ? std::string() : r[0][0].as<std::string>();
    });
}

Result<std::optional<Store::Refusal>> PostgresStore::refusal(const std::string& digest) {
    return collect<std::optional<Refusal>>([&](pqxx::connection_base& c) -> std::optional<Refusal> {
        pqxx::nontransaction t(c);
        const auto r = t.exec_params("SELECT reason, message FROM refused_records WHERE digest = $1", digest);
        if (r.empty()) {
            return std::nullopt;
        }
        return Refusal{r[0][0].as<std::string>(), r[0][1].as<std::string>()};
    });
}

Result<void> PostgresStore::rememberRefusal(const std::string& digest, const Refusal& refusal,
                                            std::int64_t nowMs, std::int64_t forgetBeforeMs) {
    return withConnection([&](pqxx::connection_base& c) {
        pqxx::work t(c);
        t.exec_params("DELETE FROM refused_records WHERE refused_ms < $1", forgetBeforeMs);
        t.exec_params(
            "INSERT INTO refused_records (digest, reason, message, refused_ms) VALUES ($1, $2, $3, $4) "
            "ON CONFLICT (digest) DO UPDATE SET refused_ms = excluded.refused_ms",
            digest, refusal.reason, refusal.message, nowMs);
        t.commit();
    });
}

Result<std::vector<Store::LegacyRun>> PostgresStore::legacyFingerprints(std::size_t limit) {
    return collect<std::vector<LegacyRun>>([&](pqxx::connection_base& c) {
        pqxx::nontransaction t(c);
        std::vector<LegacyRun> runs;
        for (const auto& row : t.exec_params("SELECT id, record FROM runs WHERE fingerprint LIKE 'seed:%' OR "
                                             "fingerprint LIKE 'inputs:%' ORDER BY seq LIMIT $1",
                                             static_cast<std::int64_t>(limit))) {
            runs.push_back({row[0].as<std::string>(), row[1].as<std::string>()});
        }
        return runs;
    });
}

Result<std::string> PostgresStore::rewriteFingerprint(const std::string& runId,
                                                      const std::string& fingerprint) {
    return collect<std::string>([&](pqxx::connection_base& c) {
        pqxx::work t(c);
        if (!lockRunOwner(t, runId)) {
            return std::string();
        }
        const auto mine = t.exec_params("SELECT board, seq FROM runs WHERE id = $1 FOR UPDATE", runId);
        if (mine.empty()) {
            return std::string();
        }
        const auto board = mine[0][0].as<std::string>();
        const auto seq = mine[0][1].as<std::int64_t>();
        const auto other =
            t.exec_params("SELECT id, seq FROM runs WHERE board = $1 AND fingerprint = $2 AND id <> $3",
                          board, fingerprint, runId);
        std::string original;
        std::string copy = runId;
        if (!other.empty()) {
            original = other[0][0].as<std::string>();
            if (other[0][1].as<std::int64_t>() > seq) {
                std::swap(original, copy); // the later of the two is the copy
            }
            const auto held = t.exec_params(
                "UPDATE runs SET fingerprint = $2 || '/' || id, status = 'held', review = $3 WHERE id = $1 "
                "RETURNING player_id, accepted_ms",
                copy, fingerprint,
                fmt::format("plays as run {} does (found when its fingerprint was rewritten)", original));
            if (!held.empty()) {
                (void)rebuildWithWeek(t, board, held[0][0].as<std::string>(), held[0][1].as<std::int64_t>());
            }
        }
        if (original.empty() || copy != runId) {
            t.exec_params("UPDATE runs SET fingerprint = $2 WHERE id = $1", runId, fingerprint);
        }
        t.commit();
        return original;
    });
}

Result<std::vector<Store::RunRow>> PostgresStore::heldRuns(std::size_t limit) {
    return collect<std::vector<RunRow>>([&](pqxx::connection_base& c) {
        pqxx::nontransaction t(c);
        return readRunRows(t.exec_params(kRunRowColumns + "WHERE r.status = 'held' ORDER BY r.seq LIMIT $1",
                                         static_cast<std::int64_t>(limit)));
    });
}

Result<std::optional<std::string>> PostgresStore::approveRun(const std::string& runId, const Note& note) {
    return moderate(runId, note, [&](pqxx::transaction_base& t) -> std::optional<std::string> {
        if (!lockRunOwner(t, runId)) {
            return std::nullopt;
        }
        const auto r = t.exec_params(
            "SELECT board, player_id, status, score, accepted_ms FROM runs WHERE id = $1", runId);
        const auto board = r[0][0].as<std::string>();
        const auto status = r[0][2].as<std::string>();
        std::string changed;
        if (status != "held") {
            changed = fmt::format("nothing: the run is {}, not held", status);
        } else {
            t.exec_params("UPDATE runs SET status = 'listed' WHERE id = $1", runId);
            const bool entry =
                rebuildWithWeek(t, board, r[0][1].as<std::string>(), r[0][4].as<std::int64_t>()) == runId;
            changed = fmt::format("held -> listed on {} ({} points){}", board, r[0][3].as<std::int64_t>(),
                                  entry ? ", now the player's entry" : "");
        }
        return changed;
    });
}

Result<std::optional<std::string>> PostgresStore::removeRun(const std::string& runId, const Note& note) {
    return moderate(runId, note, [&](pqxx::transaction_base& t) -> std::optional<std::string> {
        if (!lockRunOwner(t, runId)) {
            return std::nullopt;
        }
        const auto r = t.exec_params(
            "SELECT board, player_id, status, score, accepted_ms FROM runs WHERE id = $1", runId);
        const auto board = r[0][0].as<std::string>();
        const auto player = r[0][1].as<std::string>();
        const auto status = r[0][2].as<std::string>();
        std::string changed;
        if (status == "removed") {
            changed = "nothing: the run was removed before";
        } else {
            t.exec_params("UPDATE runs SET status = 'removed' WHERE id = $1", runId);
            t.exec_params("UPDATE players SET removed_runs = removed_runs + 1 WHERE id = $1", player);
            const std::string entry = rebuildWithWeek(t, board, player, r[0][4].as<std::int64_t>());
            changed = fmt::format(
                "{} -> removed on {} ({} points); the player's entry is {}; their later runs are held",
                status, board, r[0][3].as<std::int64_t>(), entry.empty() ? "gone" : "run " + entry);
        }
        return changed;
    });
}

Result<std::optional<std::string>> PostgresStore::setBanned(const std::string& playerId, bool banned,
                                                            const Note& note) {
    return moderate(playerId, note, [&](pqxx::transaction_base& t) -> std::optional<std::string> {
        const auto r = t.exec_params("SELECT banned FROM players WHERE id = $1 FOR UPDATE", playerId);
        if (r.empty()) {
            return std::nullopt;
        }
        std::string changed;
        if (r[0][0].as<bool>() == banned) {
            changed = fmt::format("nothing: the player was {} before", banned ? "banned" : "not banned");
        } else {
            t.exec_params("UPDATE players SET banned = $2 WHERE id = $1", playerId, banned);
            std::size_t entries = 0;
            for (const auto& board : boardsOf(t, playerId)) {
                // Counted on the boards runs are sent to (their weeks follow them).
                const bool own = runsOf(board).board == board;
                entries += !rebuildEntry(t, board, playerId).empty() && own ? 1 : 0;
            }
            changed = banned ? std::string("banned: their entries leave every board; their runs are refused")
                             : fmt::format("unbanned: {} entries back on their boards", entries);
        }
        return changed;
    });
}

Result<std::optional<std::string>> PostgresStore::moderateName(const std::string& playerId,
                                                               const std::string& name, const Note& note) {
    return moderate(playerId, note, [&](pqxx::transaction_base& t) -> std::optional<std::string> {
        const auto r = t.exec_params("SELECT name FROM players WHERE id = $1 FOR UPDATE", playerId);
        if (r.empty()) {
            return std::nullopt;
        }
        std::string changed = fmt::format("name '{}' -> '{}'", r[0][0].as<std::string>(), name);
        t.exec_params("UPDATE players SET name = $2 WHERE id = $1", playerId, name);
        return changed;
    });
}

Result<std::string> PostgresStore::resetBoard(const std::string& board, const Note& note) {
    return moderate(board, note, [&](pqxx::transaction_base& t) {
        const std::int64_t entries = clearBoard(t, board);
        std::int64_t runs = 0;
        if (const auto name = BoardName::parse(board); name && name->kind() != BoardName::Kind::weekly) {
            if (name->kind() != BoardName::Kind::daily) {
                // The weeks' entries are this board's runs: they go with them
                // (the audit counts the board's own).
                for (const auto& row : t.exec_params(
                         "SELECT DISTINCT board FROM board_entries WHERE board LIKE $1 ORDER BY board",
                         board + "-week-%")) {
                    (void)clearBoard(t, row[0].as<std::string>());
                }
            }
            runs = static_cast<std::int64_t>(
                t.exec_params("DELETE FROM runs WHERE board = $1", board).affected_rows());
        }
        const auto tickets = t.exec_params("UPDATE run_tickets SET spent_ms = $2, outcome = 'reset' WHERE "
                                           "board = $1 AND spent_ms IS NULL",
                                           board, note.atMs)
                                 .affected_rows();
        std::string changed =
            fmt::format("{} runs and {} entries removed, {} open tickets spent", runs, entries, tickets);
        return changed;
    });
}

Result<std::optional<std::string>> PostgresStore::erasePlayer(const std::string& playerId, const Note& note) {
    return moderate(playerId, note, [&](pqxx::transaction_base& t) -> std::optional<std::string> {
        if (!lockPlayer(t, playerId)) {
            return std::nullopt;
        }
        const auto entries = t.exec_params(
            "SELECT board, sort_key FROM board_entries WHERE player_id = $1 ORDER BY board", playerId);
        t.exec_params("DELETE FROM board_entries WHERE player_id = $1", playerId);
        for (const auto& e : entries) {
            recount(t, e[0].as<std::string>(), e[1].as<std::int64_t>(), std::nullopt);
        }
        const auto runs = t.exec_params("DELETE FROM runs WHERE player_id = $1", playerId).affected_rows();
        const auto tickets =
            t.exec_params("DELETE FROM run_tickets WHERE player_id = $1", playerId).affected_rows();
        t.exec_params("UPDATE moderation_audit SET changed = '(erased)' WHERE target = $1", playerId);
        t.exec_params("DELETE FROM players WHERE id = $1", playerId);
        std::string changed = fmt::format("erased: the player, {} runs, {} entries and {} tickets", runs,
                                          entries.size(), tickets);
        return changed;
    });
}

Result<std::optional<std::string>>
PostgresStore::replaceToken(const std::string& playerId, const std::string& tokenHash, const Note& note) {
    return moderate(playerId, note, [&](pqxx::transaction_base& t) -> std::optional<std::string> {
        if (t.exec_params("UPDATE players SET token_hash = $2 WHERE id = $1", playerId, tokenHash)
                .affected_rows() == 0) {
            return std::nullopt;
        }
        return std::string("token revoked: the player's client must sign up again");
    });
}

Result<void> PostgresStore::audit(const std::string& target, const Note& note, const std::string& changed) {
    return withConnection([&](pqxx::connection_base& c) {
        pqxx::work t(c);
        writeAudit(t, target, note, changed);
        t.commit();
    });
}

Result<std::vector<Store::AuditEntry>> PostgresStore::auditLog(std::size_t limit) {
    return collect<std::vector<AuditEntry>>([&](pqxx::connection_base& c) {
        pqxx::nontransaction t(c);
        std::vector<AuditEntry> rows;
        for (const auto& f : t.exec_params("SELECT seq, at_ms, command, target, reason, changed FROM "
                                           "moderation_audit ORDER BY seq DESC LIMIT $1",
                                           static_cast<std::int64_t>(limit))) {
            rows.push_back({f[0].as<std::int64_t>(), f[1].as<std::int64_t>(), f[2].as<std::string>(),
                            f[3].as<std::string>(), f[4].as<std::string>(), f[5].as<std::string>()});
        }
        std::reverse(rows.begin(), rows.end());
        return rows;
    });
}

Result<std::vector<Store::RunRow>> PostgresStore::boardRuns(const std::string& board) {
    return collect<std::vector<RunRow>>([&](pqxx::connection_base& c) {
        pqxx::nontransaction t(c);
        const RunsOf from = runsOf(board);
        return readRunRows(t.exec_params(kRunRowColumns + "WHERE r.board = $1 AND r.accepted_ms >= $2 AND "
                                                          "r.accepted_ms < $3 ORDER BY r.seq",
                                         from.board, from.fromMs, from.toMs));
    });
}

Result<std::optional<Store::PlayerData>> PostgresStore::playerData(const std::string& playerId) {
    return collect<std::optional<PlayerData>>([&](pqxx::connection_base& c) -> std::optional<PlayerData> {
        ReadTx t(c);
        const auto p = t.exec_params(
            "SELECT id, name, created_ms, banned, removed_runs FROM players WHERE id = $1", playerId);
        if (p.empty()) {
            return std::nullopt;
        }
        PlayerData d;
        d.player = {p[0][0].as<std::string>(), p[0][1].as<std::string>()};
        d.createdMs = p[0][2].as<std::int64_t>();
        d.trust = {p[0][3].as<bool>(), p[0][4].as<std::int64_t>()};
        d.runs =
            readRunRows(t.exec_params(kRunRowColumns + "WHERE r.player_id = $1 ORDER BY r.seq", playerId));
        for (const auto& row :
             t.exec_params(kTicketColumns + "WHERE player_id = $1 ORDER BY issued_ms, seq", playerId)) {
            d.tickets.push_back(readTicket(row));
        }
        return d;
    });
}

} // namespace glintway::server
