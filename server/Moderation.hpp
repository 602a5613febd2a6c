#pragma once

#include "contract/Result.hpp"
#include "server/Store.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace glintway::server {

// What moderators do, over the store and without a network port: each
// command is written to the audit table (when, the command, its target, the
// reason given, what changed) in the transaction of its change, and returns
// what changed in words. `glintway-server admin` (AdminTool) is its command
// line; tests call it directly. Ids and board names are checked here, so a
// mistyped one is a clear failure ("not_found", "bad_argument"), never a
// query.
class Moderation {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    explicit Moderation(
        Store& store, Clock clock = [] { return std::chrono::system_clock::now(); })
        : store_(store), clock_(std::move(clock)) {}

    // One held run a line, the oldest first: its id, then where and who,
    // why it was held and what its inputs measured, then how to watch it.
    // With `recordsDir` each record is written there as RUN.run.
    [[nodiscard]] Result<std::vector<std::string>> listHeld(const std::string& reason,
                                                            const std::optional<std::string>& recordsDir,
                                                            std::size_t limit = 1000);
    [[nodiscard]] Result<std::string> approve(const std::string& runId, const std::string& reason);
    [[nodiscard]] Result<std::string> remove(const std::string& runId, const std::string& reason);
    [[nodiscard]] Result<std::string> ban(const std::string& playerId, const std::string& reason);
    [[nodiscard]] Result<std::string> unban(const std::string& playerId, const std::string& reason);
    [[nodiscard]] Result<std::string> rename(const std::string& playerId, const std::string& name,
                                             const std::string& reason);
    [[nodiscard]] Result<std::string> resetBoard(const std::string& board, const std::string& reason);
    [[nodiscard]] Result<std::string> erase(const std::string& playerId, const std::string& reason);
    [[nodiscard]] Result<std::string> revokeToken(const std::string& playerId, const std::string& reason);
    // Every run of the board (any status) with its record; every entry.
    [[nodiscard]] Result<nlohmann::json> exportBoard(const std::string& board, const std::string& reason);
    // All the server holds of a player.
    [[nodiscard]] Result<nlohmann::json> exportPlayer(const std::string& playerId, const std::string& reason);
    // A run's record (its text form), for `glintway --replay FILE`.
    [[nodiscard]] Result<std::string> exportRun(const std::string& runId, const std::string& reason);
    // The newest `limit` audit rows, the newest last.
    [[nodiscard]] Result<std::vector<Store::AuditEntry>> audit(std::size_t limit = 100);

    // An audit row as one line: "2026-12-24T13:05:42Z ban PLAYER (reason) -> what changed".
    [[nodiscard]] static std::string line(const Store::AuditEntry& entry);

private:
    [[nodiscard]] Store::Note note(const char* command, const std::string& reason) const;
    Store& store_;
    Clock clock_;
};

} // namespace glintway::server
