#pragma once

#include "contract/BoardName.hpp"
#include "contract/RunRecord.hpp"
#include "server/CpuBudget.hpp"
#include "server/DailySeed.hpp"
#include "server/GameVersions.hpp"
#include "server/Metrics.hpp"
#include "server/RefusalMemory.hpp"
#include "server/ScoreCeilings.hpp"
#include "server/ServerOptions.hpp"
#include "server/Store.hpp"
#include "server/TicketBook.hpp"
#include "server/VerifierPool.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace glintway::server {

// What stands between a sent run and its board beyond the replay: run
// tickets, the real-time bound, the refused-record memory, known game
// versions, a cheap look at what the record claims, the CPU budgets of
// replays, and the review that holds what no hand plays. The API calls it
// for POST /v1/tickets and, past its first checks, for POST /v1/runs; every
// refusal is thrown as an ApiError (server/README.md lists them).
class RunTrust {
public:
    using Clock = std::chrono::system_clock;

    struct Answer {
        int status = 200;
        nlohmann::json body;
    };

    // Rewrites the fingerprints of earlier servers in the store first.
    RunTrust(Store& store, VerifierPool& verifier, Metrics& metrics, const DailySeed& daily,
             const ServerOptions& options);

    // POST /v1/tickets with {"board": B}: 201 {"ticket", "seed", "issued_at", "expires_at"}.
    [[nodiscard]] Answer issueTicket(const Store::Player& player, const std::string& body,
                                     Clock::time_point now);

    // POST /v1/runs once the token, the body, the board, the record, its
    // mode and (on a daily board) its day and seed are checked: the rest
    // of the checks, the replay, the review and the store. 200 accepted or
    // 202 held.
    [[nodiscard]] Answer submit(const Store::Player& player, const std::string& address,
                                const BoardName& board, const RunRecord& record, Clock::time_point now);

    // Whether GET /v1/runs/{id} shows the run: a held or removed one is not.
    [[nodiscard]] bool shows(const std::string& runId) { return store_.runStatus(runId) == "listed"; }

    [[nodiscard]] const CpuBudget& budget() const { return budget_; }
    [[nodiscard]] const GameVersions& versions() const { return versions_; }

private:
    [[nodiscard]] Answer answer(const Store::ReviewedResult& r, const BoardName& board, bool repeated) const;

    Store& store_;
    VerifierPool& verifier_;
    Metrics& metrics_;
    const ServerOptions& options_;
    TicketBook tickets_;
    GameVersions versions_;
    ScoreCeilings ceilings_;
    RefusalMemory refusals_;
    CpuBudget budget_;
};

} // namespace glintway::server
