#pragma once

#include "server/RateLimiter.hpp"
#include "server/Store.hpp"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace glintway::server {

// The embedded store: one SQLite file in WAL mode, for one server process.
// Writes go through one connection, one transaction each (runs that come
// together share one: a group commit), synced to disk before they return
// (synchronous=FULL), so an accepted run survives a kill or a power cut; reads use a small pool of their own
// connections, each in a read transaction, so a page is one snapshot.
//
// Faults of the disk (full, read-only, an I/O error) fail the call; the
// writer's connection is then opened again on the next write, so writes
// resume by themselves once the disk takes them, while reads go on. A
// checkpointer thread keeps the WAL file short (kCheckpointFrames pages:
// about 4 MiB, then truncated to nothing once readers let it; if it falls
// behind, the writer checkpoints at twice that itself).
class SqliteStore final : public Store {
public:
    // Frames (pages) in the WAL after which the checkpointer runs.
    static constexpr int kCheckpointFrames = 1000;
    // Below this much free space on the file's disk the store is not ready.
    static constexpr std::uint64_t kMinFreeBytes = 1 << 20;

    // Opens or creates the file and applies the missing migrations. Throws
    // Store::Error when the file is no database or cannot be opened: a
    // server never sets its data aside on its own. A database that cannot be
    // written but needs no migration opens (reads only, not ready).
    explicit SqliteStore(const std::string& path, std::size_t readers = 8);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    [[nodiscard]] std::string kind() const override { return "sqlite"; }
    [[nodiscard]] bool shared() const override { return false; }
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

    // The schema version the file is at.
    [[nodiscard]] int schemaVersion();
    // The WAL file's size in bytes now (0 when there is none).
    [[nodiscard]] std::uint64_t walBytes() const;
    // Checkpoints now and truncates the WAL (what the checkpointer does).
    void checkpoint();

    struct Connection;

private:
    class Reader;

    [[nodiscard]] std::unique_ptr<Connection> openConnection(bool writer) const;
    [[nodiscard]] Reader borrowReader();
    void giveBack(std::unique_ptr<Connection> connection);
    // The writer's connection, opened again if a fault of the disk closed it.
    // Call with writeMutex_ held.
    [[nodiscard]] Connection& writer();
    // Runs a write transaction; a fault of the disk closes the writer.
    template <class F>
    auto write(F&& work) -> Result<decltype(work(std::declval<Connection&>()))>;
    // A moderation command, one write transaction: `work` makes the change
    // and says what changed (none: no such run or player, and nothing is
    // written), and the audit row of it goes in with the change.
    template <class F>
    auto moderate(const std::string& target, const Note& note, F&& work)
        -> Result<decltype(work(std::declval<Connection&>()))>;
    void migrate();
    void checkpointLoop();
    struct PendingRun;
    void commitBatch(const std::vector<PendingRun*>& work);

    std::string path_;
    std::size_t maxReaders_;
    std::string process_; // this store's row in server_heartbeats
    std::mutex writeMutex_;
    std::unique_ptr<Connection> writer_;
    std::mutex readersMutex_;
    std::condition_variable readerFree_;
    std::vector<std::unique_ptr<Connection>> idleReaders_;
    std::size_t openReaders_ = 0;
    RateLimiter buckets_{RateLimiter::Rule{0.0, 1.0}};

    // Runs waiting for the next group commit.
    std::mutex batchMutex_;
    std::condition_variable batchDone_;
    std::vector<PendingRun*> batch_;
    bool leading_ = false;

    std::mutex checkpointMutex_;
    std::condition_variable checkpointWanted_;
    bool checkpointDue_ = false;
    bool stopping_ = false;
    std::thread checkpointer_;
};

} // namespace glintway::server
