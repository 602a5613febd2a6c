#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace glintway::server {

// What replays may cost each client: a token bucket of CPU-seconds per
// address and one per player. Each refills at `share` x workers CPU-seconds
// a second and holds at most `burst`, so over any stretch of time no address
// and no player keeps more than that share of the replay workers busy, the
// others free for everyone else. A replay reserves its estimated cost from
// both buckets before it starts (refused, with the seconds to wait, when
// either has not enough) and settles its real cost when it ends.
//
// The balances live in a Ledger: LocalLedger keeps them in this process (a
// client spread over N processes gets N shares); one on the store would
// share them between processes, the one call being a single
// "refill, add, return" statement on a row per key.
class CpuBudget {
public:
    struct Rule {
        double perSecond = 0.0; // 0: no budget
        double burst = 0.0;
    };

    class Ledger {
    public:
        virtual ~Ledger() = default;
        // Refills the bucket `key` to `nowMs`, adds `delta` (negative to
        // spend) and returns the balance after; one step for every caller.
        [[nodiscard]] virtual double add(const std::string& key, double delta, std::int64_t nowMs,
                                         const Rule& rule) = 0;
    };

    // A ledger in this process's memory, bounded: when full, the buckets
    // that have refilled (the same as forgotten ones) go first.
    class LocalLedger final : public Ledger {
    public:
        explicit LocalLedger(std::size_t maxKeys = 100000) : maxKeys_(maxKeys) {}
        [[nodiscard]] double add(const std::string& key, double delta, std::int64_t nowMs,
                                 const Rule& rule) override;

    private:
        struct Bucket {
            double balance = 0.0;
            std::int64_t updatedMs = 0;
        };
        std::size_t maxKeys_;
        std::mutex mutex_;
        std::unordered_map<std::string, Bucket> buckets_;
    };

    struct Reservation {
        std::string address;
        std::string player;
        double reserved = 0.0;
    };

    // Seconds of CPU a step of replay costs before any replay was measured
    // (server/README.md, "Replay CPU").
    static constexpr double kFirstCpuPerStep = 1.0e-6;

    // `share` of `workers`; bursts up to `burst` CPU-seconds.
    CpuBudget(double share, std::size_t workers, double burst, double cpuLimit,
              std::unique_ptr<Ledger> ledger = std::make_unique<LocalLedger>());

    [[nodiscard]] bool enabled() const { return rule_.perSecond > 0.0; }
    [[nodiscard]] const Rule& rule() const { return rule_; }

    // The CPU-seconds a replay of `steps` is expected to take (at most the
    // per-replay limit), from the replays measured so far.
    [[nodiscard]] double estimate(std::uint32_t steps) const;
    // Reserves `cost` from the address's and the player's buckets; none,
    // with `wait` set to the seconds until there would be enough, when
    // either has too little.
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
    std::unique_ptr<Ledger> ledger_;
    mutable std::mutex estimateMutex_;
    double cpuPerStep_ = kFirstCpuPerStep;
};

} // namespace glintway::server
