#pragma once

#include "server/SharedBuckets.hpp"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace glintway::server {

// What replays may cost each client: a token bucket of CPU-seconds per
// address and one per player. Each refills at `share` x workers CPU-seconds
// a second and holds at most `burst`, so over any stretch of time no address
// and no player keeps more than that share of the replay workers busy, the
// others free for everyone else. A replay takes its estimated cost from
// both buckets before it starts (refused, with the seconds to wait, when
// either has not enough) and settles its real cost when it ends.
//
// The buckets are SharedBuckets ("cpu:address:…", "cpu:player:…"): on
// PostgreSQL every process of a cluster spends from the same rows, so a
// client spread over N processes still gets one share, not N; on SQLite's
// one process they live in its memory. Call from a store worker.
class CpuBudget {
public:
    using Rule = SharedBuckets::Rule;

    struct Reservation {
        std::string address;
        std::string player;
        double reserved = 0.0;
    };

    // Seconds of CPU a step of replay costs before any replay was measured
    // (server/README.md, "Replay CPU").
    static constexpr double kFirstCpuPerStep = 1.0e-6;

    // `share` of `workers`; bursts up to `burst` CPU-seconds.
    CpuBudget(double share, std::size_t workers, double burst, double cpuLimit, SharedBuckets& buckets);

    [[nodiscard]] bool enabled() const { return rule_.perSecond > 0.0; }
    [[nodiscard]] const Rule& rule() const { return rule_; }

    // The CPU-seconds a replay of `steps` is expected to take (at most the
    // per-replay limit), from the replays measured so far.
    [[nodiscard]] double estimate(std::uint32_t steps) const;
    // Takes `cost` from the address's and the player's buckets; none, with
    // `wait` set to the seconds until there would be enough, when either
    // has too little. A fault of the database refuses nothing (the
    // request's own store call will say so).
    [[nodiscard]] std::optional<Reservation> reserve(const std::string& address, const std::string& player,
                                                     double cost, std::int64_t nowMs, double& wait);
    // The replay took `cpuSeconds` (0 when it never ran): the difference to
    // the reservation is given back or charged.
    void settle(const Reservation& reservation, double cpuSeconds, std::int64_t nowMs);
    // A measured replay, for the estimates.
    void observe(std::uint32_t steps, double cpuSeconds);

private:
    Rule rule_;
    double cpuLimit_;
    SharedBuckets& buckets_;
    mutable std::mutex estimateMutex_;
    double cpuPerStep_ = kFirstCpuPerStep;
};

} // namespace glintway::server
