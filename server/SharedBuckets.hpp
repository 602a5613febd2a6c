#pragma once

#include "server/RateLimiter.hpp"
#include "server/Store.hpp"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace glintway::server {

// Token buckets that every process on the database shares (rate limits of
// requests and writes; CPU-second budgets of replays), so N processes behind
// a balancer enforce one limit, not N. The buckets live in the store
// (Store::takeTokens: a table on PostgreSQL, memory for SQLite's one
// process).
//
// So that a busy address does not cost a database write per request, a
// process takes a small lease of tokens at once (a tenth of the burst at
// most, a quarter second of refill) and spends it locally; a lease unused
// after a second is given up (lost: the shared limit can only be stricter,
// never looser). A refusal is remembered until the bucket can hold the
// tokens asked for, without asking the database again.
//
// Call from a store worker: take() and charge() may be a round trip to the
// database. Keys name their purpose ("address:…", "player:…", "cpu:…").
class SharedBuckets {
public:
    using Rule = RateLimiter::Rule;

    struct Decision {
        bool granted = true;
        double waitSeconds = 0.0; // when refused: until the bucket holds the cost
    };

    // How long a lease lasts (ms) before it is given up.
    static constexpr std::int64_t kLeaseMs = 1000;

    explicit SharedBuckets(Store& store, std::size_t maxKeys = 100000);

    // Spends `cost` tokens of `key` under `rule` (a rate of 0: no limit).
    [[nodiscard]] Result<Decision> take(const std::string& key, Rule rule, double cost, std::int64_t nowMs);
    // The same, decided in this process (a lease, a refusal remembered, a
    // store of one process) where it can be: none when only take() on a
    // store worker can say. Never waits on the database.
    [[nodiscard]] std::optional<Decision> takeLocal(const std::string& key, Rule rule, double cost,
                                                    std::int64_t nowMs);
    // Spends `cost` after the fact (the CPU seconds a replay used), whatever
    // the bucket holds: it may go into debt, down to -burst, and refuses
    // take() until it is paid back. A cost below 0 gives tokens back (what a
    // replay cost less than was taken for it), up to the burst.
    [[nodiscard]] Result<void> charge(const std::string& key, Rule rule, double cost, std::int64_t nowMs);

    // Tokens a process asks the store for at once under `rule` for `cost`.
    [[nodiscard]] static double leaseOf(Rule rule, double cost);

private:
    struct Local {
        double leased = 0.0;
        std::int64_t leaseEndsMs = 0;
        std::int64_t refusedUntilMs = 0;
    };
    void forgetStale(std::int64_t nowMs); // mutex_ held

    Store& store_;
    std::size_t maxKeys_;
    std::mutex mutex_;
    std::unordered_map<std::string, Local> local_;
};

} // namespace glintway::server
