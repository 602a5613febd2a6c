#pragma once

#include "server/Store.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace glintway::server {

// The embedded store: one SQLite file in WAL mode, for one server process.
// Writes go through one connection, one transaction each, synced to disk
// before they return (synchronous=FULL), so an accepted run survives a kill
// or a power cut; reads use a small pool of their own connections, each in
// a read transaction, so a page is one snapshot.
class SqliteStore final : public Store {
public:
    // Opens or creates the file and applies the missing migrations. Throws
    // Store::Error when the file is no database or cannot be opened: a
    // server never sets its data aside on its own.
    explicit SqliteStore(const std::string& path, std::size_t readers = 8);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    [[nodiscard]] std::string kind() const override { return "sqlite"; }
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

    // The schema version the file is at.
    [[nodiscard]] int schemaVersion();

private:
    class Reader;
    struct Connection;

    [[nodiscard]] std::unique_ptr<Connection> openConnection(bool writer) const;
    [[nodiscard]] Reader borrowReader();
    void giveBack(std::unique_ptr<Connection> connection);

    std::string path_;
    std::size_t maxReaders_;
    std::mutex writeMutex_;
    std::unique_ptr<Connection> writer_;
    std::mutex readersMutex_;
    std::condition_variable readerFree_;
    std::vector<std::unique_ptr<Connection>> idleReaders_;
    std::size_t openReaders_ = 0;
};

} // namespace glintway::server
