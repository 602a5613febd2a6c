#pragma once

#include "server/Store.hpp"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pqxx {
class connection_base;
class transaction_base;
} // namespace pqxx

namespace glintway::server {

// The shared store: PostgreSQL through libpqxx, for several server processes
// on one database. Every write is one transaction; a player's writes queue on
// the player's row, and counts change in one global order (board, level,
// block), so concurrent processes never deadlock on each other. Reads of a
// page are one statement (one snapshot).
//
// A connection that broke (the database restarted, the network dropped) is
// never handed out again: the call that found it broken is tried once more
// on a fresh connection, and every idle connection older than the fault is
// dropped, so the first request after the database is back succeeds.
// Statements time out (kStatementTimeoutMs) instead of holding a worker.
class PostgresStore final : public Store {
public:
    static constexpr int kStatementTimeoutMs = 10000;
    static constexpr int kConnectTimeoutSeconds = 3;

    // `url`: a libpq connection string or URI. Connects, then applies the
    // missing migrations under an advisory lock (processes starting together
    // apply each one once). Throws Store::Error when the database cannot be
    // reached or is newer than this server.
    explicit PostgresStore(const std::string& url, std::size_t connections = 8);
    ~PostgresStore() override;
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    [[nodiscard]] std::string kind() const override { return "postgres"; }
    [[nodiscard]] bool shared() const override { return true; }
    [[nodiscard]] Result<bool> createPlayer(const std::string& id, const std::string& name,
                                            const std::string& tokenHash, std::int64_t createdMs) override;
    [[nodiscard]] Result<std::optional<Player>> playerByTokenHash(const std::string& tokenHash) override;
    [[nodiscard]] Result<bool> renamePlayer(const std::string& id, const std::string& name) override;
    [[nodiscard]] Result<Page> top(const std::string& board, std::int64_t limit,
                                   std::int64_t offset) override;
    [[nodiscard]] Result<Page> after(const std::string& board, std::int64_t key, std::int64_t limit) override;
    [[nodiscard]] Result<std::optional<Page>> around(const std::string& board, const std::string& playerId,
                                                     std::int64_t n) override;
    [[nodiscard]] Result<Page> entriesOf(const std::string& board,
                                         const std::vector<std::string>& playerIds) override;
    [[nodiscard]] Result<std::optional<Standing>> standing(const std::string& board,
                                                           const std::string& playerId) override;
    [[nodiscard]] Result<std::optional<StoredRun>> run(const std::string& id) override;
    [[nodiscard]] Result<std::string> secret(const std::string& name, const std::string& candidate) override;
    [[nodiscard]] Result<Taken> takeTokens(const std::string& key, BucketRule rule, double least, double most,
                                           std::int64_t nowMs) override;
    [[nodiscard]] Result<void> chargeTokens(const std::string& key, BucketRule rule, double cost,
                                            std::int64_t nowMs) override;
    [[nodiscard]] Health probe() override;

    // --- Run tickets, review and moderation (Store.hpp's block) ---
    [[nodiscard]] Result<bool> issueTicket(const Ticket& ticket, std::size_t keepOpen,
                                           std::int64_t forgetBeforeMs) override;
    [[nodiscard]] Result<std::optional<Ticket>> ticket(const std::string& id) override;
    [[nodiscard]] Result<bool> spendTicket(const std::string& id, const std::string& outcome,
                                           std::int64_t nowMs) override;
    [[nodiscard]] Result<ReviewedResult> submitReviewedRun(const ReviewedRun& reviewed) override;
    [[nodiscard]] Result<std::optional<ReviewedResult>> findReviewedRun(const std::string& board,
                                                                        const std::string& fingerprint,
                                                                        const std::string& playerId) override;
    [[nodiscard]] Result<std::optional<Trust>> trustOf(const std::string& playerId) override;
    [[nodiscard]] Result<std::string> runStatus(const std::string& runId) override;
    [[nodiscard]] Result<std::optional<Refusal>> refusal(const std::string& digest) override;
    [[nodiscard]] Result<void> rememberRefusal(const std::string& digest, const Refusal& refusal,
                                               std::int64_t nowMs, std::int64_t forgetBeforeMs) override;
    [[nodiscard]] Result<std::vector<LegacyRun>> legacyFingerprints(std::size_t limit) override;
    [[nodiscard]] Result<std::string> rewriteFingerprint(const std::string& runId,
                                                         const std::string& fingerprint) override;
    [[nodiscard]] Result<std::vector<RunRow>> heldRuns(std::size_t limit) override;
    [[nodiscard]] Result<std::optional<std::string>> approveRun(const std::string& runId,
                                                                const Note& note) override;
    [[nodiscard]] Result<std::optional<std::string>> removeRun(const std::string& runId,
                                                               const Note& note) override;
    [[nodiscard]] Result<std::optional<std::string>> setBanned(const std::string& playerId, bool banned,
                                                               const Note& note) override;
    [[nodiscard]] Result<std::optional<std::string>>
    moderateName(const std::string& playerId, const std::string& name, const Note& note) override;
    [[nodiscard]] Result<std::string> resetBoard(const std::string& board, const Note& note) override;
    [[nodiscard]] Result<std::optional<std::string>> erasePlayer(const std::string& playerId,
                                                                 const Note& note) override;
    [[nodiscard]] Result<std::optional<std::string>>
    replaceToken(const std::string& playerId, const std::string& tokenHash, const Note& note) override;
    [[nodiscard]] Result<void> audit(const std::string& target, const Note& note,
                                     const std::string& changed) override;
    [[nodiscard]] Result<std::vector<AuditEntry>> auditLog(std::size_t limit) override;
    [[nodiscard]] Result<std::vector<RunRow>> boardRuns(const std::string& board) override;
    [[nodiscard]] Result<std::optional<PlayerData>> playerData(const std::string& playerId) override;
    // --- end ---

    [[nodiscard]] int schemaVersion();

    // The URL without its password, for logs.
    [[nodiscard]] static std::string redacted(const std::string& url);
    // The URL with a connect timeout unless it sets one.
    [[nodiscard]] static std::string withConnectTimeout(const std::string& url);

    // A pqxx::connection, owned as itself (its base has no virtual destructor).
    struct Connection;

private:
    // Runs `work` on a pooled connection. Deadlocks and serialization faults
    // are tried again a few times, a broken connection once on a fresh one;
    // every other fault becomes the Error of the Result.
    [[nodiscard]] Result<void> withConnection(const std::function<void(pqxx::connection_base&)>& work);
    // The same for a call with a value: `work`'s, from its last attempt.
    template <class T>
    [[nodiscard]] Result<T> collect(const std::function<T(pqxx::connection_base&)>& work) {
        std::optional<T> out;
        auto r = withConnection([&](pqxx::connection_base& c) { out = work(c); });
        if (!r) {
            return fail(std::move(r).error());
        }
        return std::move(*out);
    }
    // A moderation command, one transaction: `work` makes the change and
    // says what changed (none: no such run or player, and nothing is
    // written), and the audit row of it goes in with the change.
    template <class F>
    auto moderate(const std::string& target, const Note& note, F&& work)
        -> Result<decltype(work(std::declval<pqxx::transaction_base&>()))>;
    [[nodiscard]] std::unique_ptr<Connection> connect(bool pooled) const;
    void migrate();

    std::string url_;
    std::string process_; // this store's row in server_heartbeats
    std::size_t maxConnections_;
    std::mutex mutex_;
    std::condition_variable free_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::size_t open_ = 0;
    // Connections made before the last fault are dropped, not handed out.
    std::atomic<std::uint64_t> generation_{0};

    std::mutex probeMutex_;
    std::unique_ptr<Connection> probeConnection_;
    int probes_ = 0;
};

} // namespace glintway::server
