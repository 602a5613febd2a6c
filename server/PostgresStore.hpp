#pragma once

#include "server/Store.hpp"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pqxx {
class connection_base;
}

namespace glintway::server {

// The shared store: PostgreSQL through libpqxx, for several server processes
// on one database. Every write is one transaction; a player's writes queue on
// the player's row, and counts change in ascending score order, so concurrent
// processes never deadlock on each other. Reads of a page run in one
// repeatable-read transaction (one snapshot).
class PostgresStore final : public Store {
public:
    // `url`: a libpq connection string or URI. Connects, then applies the
    // missing migrations under an advisory lock (processes starting together
    // apply each one once). Throws Store::Error when the database cannot be
    // reached or is newer than this server.
    explicit PostgresStore(const std::string& url, std::size_t connections = 8);
    ~PostgresStore() override;
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    [[nodiscard]] std::string kind() const override { return "postgres"; }
    [[nodiscard]] bool createPlayer(const std::string& id, const std::string& name,
                                    const std::string& tokenHash, std::int64_t createdMs) override;
    [[nodiscard]] std::optional<Player> playerByTokenHash(const std::string& tokenHash) override;
    [[nodiscard]] bool renamePlayer(const std::string& id, const std::string& name) override;
    [[nodiscard]] SubmitResult submitRun(const NewRun& run) override;
    [[nodiscard]] std::optional<SubmitResult>
    findRun(const std::string& board, const std::string& fingerprint, const std::string& playerId) override;
    [[nodiscard]] Page top(const std::string& board, std::int64_t limit, std::int64_t offset) override;
    [[nodiscard]] std::optional<Page> around(const std::string& board, const std::string& playerId,
                                             std::int64_t n) override;
    [[nodiscard]] std::optional<Standing> standing(const std::string& board,
                                                   const std::string& playerId) override;
    [[nodiscard]] std::optional<StoredRun> run(const std::string& id) override;
    [[nodiscard]] std::string secret(const std::string& name, const std::string& candidate) override;
    [[nodiscard]] bool healthy() override;

    // --- Run tickets, review and moderation (Store.hpp's block) ---
    [[nodiscard]] bool issueTicket(const Ticket& ticket, std::size_t keepOpen,
                                   std::int64_t forgetBeforeMs) override;
    [[nodiscard]] std::optional<Ticket> ticket(const std::string& id) override;
    [[nodiscard]] bool spendTicket(const std::string& id, const std::string& outcome,
                                   std::int64_t nowMs) override;
    [[nodiscard]] ReviewedResult submitReviewedRun(const ReviewedRun& reviewed) override;
    [[nodiscard]] std::optional<ReviewedResult> findReviewedRun(const std::string& board,
                                                                const std::string& fingerprint,
                                                                const std::string& playerId) override;
    [[nodiscard]] std::optional<Trust> trustOf(const std::string& playerId) override;
    [[nodiscard]] std::string runStatus(const std::string& runId) override;
    [[nodiscard]] std::optional<Refusal> refusal(const std::string& digest) override;
    void rememberRefusal(const std::string& digest, const Refusal& refusal, std::int64_t nowMs,
                         std::int64_t forgetBeforeMs) override;
    [[nodiscard]] std::vector<LegacyRun> legacyFingerprints(std::size_t limit) override;
    [[nodiscard]] std::string rewriteFingerprint(const std::string& runId,
                                                 const std::string& fingerprint) override;
    [[nodiscard]] std::vector<RunRow> heldRuns(std::size_t limit) override;
    [[nodiscard]] std::optional<std::string> approveRun(const std::string& runId, const Note& note) override;
    [[nodiscard]] std::optional<std::string> removeRun(const std::string& runId, const Note& note) override;
    [[nodiscard]] std::optional<std::string> setBanned(const std::string& playerId, bool banned,
                                                       const Note& note) override;
    [[nodiscard]] std::optional<std::string> moderateName(const std::string& playerId,
                                                          const std::string& name, const Note& note) override;
    [[nodiscard]] std::string resetBoard(const std::string& board, const Note& note) override;
    [[nodiscard]] std::optional<std::string> erasePlayer(const std::string& playerId,
                                                         const Note& note) override;
    [[nodiscard]] std::optional<std::string>
    replaceToken(const std::string& playerId, const std::string& tokenHash, const Note& note) override;
    void audit(const std::string& target, const Note& note, const std::string& changed) override;
    [[nodiscard]] std::vector<AuditEntry> auditLog(std::size_t limit) override;
    [[nodiscard]] std::vector<RunRow> boardRuns(const std::string& board) override;
    [[nodiscard]] std::optional<PlayerData> playerData(const std::string& playerId) override;
    // --- end ---

    [[nodiscard]] int schemaVersion();

    // The URL without its password, for logs.
    [[nodiscard]] static std::string redacted(const std::string& url);

private:
    // Runs `work` on a pooled connection; a broken connection is dropped and
    // the fault becomes Store::Error. Deadlocks and serialization faults are
    // retried a few times.
    void withConnection(const std::function<void(pqxx::connection_base&)>& work);
    void migrate();

    // A pqxx::connection, owned as itself (its base has no virtual destructor).
    struct Connection;

    std::string url_;
    std::size_t maxConnections_;
    std::mutex mutex_;
    std::condition_variable free_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::size_t open_ = 0;
};

} // namespace glintway::server
