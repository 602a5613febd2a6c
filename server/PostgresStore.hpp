#pragma once

#include "server/Store.hpp"

#include <atomic>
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
                                            const std::string& tokenHash, std::int64_t nowMs) override;
    [[nodiscard]] Result<std::optional<Player>> playerByTokenHash(const std::string& tokenHash) override;
    [[nodiscard]] Result<bool> renamePlayer(const std::string& id, const std::string& name) override;
    [[nodiscard]] Result<SubmitResult> submitRun(const NewRun& run) override;
    [[nodiscard]] Result<std::optional<SubmitResult>>
    findRun(const std::string& board, const std::string& fingerprint, const std::string& playerId) override;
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
