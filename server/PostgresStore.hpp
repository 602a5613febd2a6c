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
