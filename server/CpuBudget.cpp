/*
 * Limits the replay time a client may use, by taking an estimated cost up front and correcting it
 * afterwards. A caller gets a cost from estimate(), passes it to reserve(), runs the replay, and
 * hands the same reservation to settle() with the time really used. observe() feeds measured
 * replays back into the estimate, which is the only state here under a mutex.
 */
#include "server/CpuBudget.hpp"

#include "server/ServerLog.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace glintway::server {

namespace {

// Sums of CPU-seconds round: a bucket a hair short of the cost holds it.
constexpr double kRounding = 1e-12;

} // namespace

CpuBudget::CpuBudget(double share, std::size_t workers, double burst, double cpuLimit, SharedBuckets& buckets)
    : cpuLimit_(cpuLimit), buckets_(buckets) {
    // A share of 0.25 with 4 workers refills 1 CPU-second a second; a share of 0 or less gives
    // rate 0, which enabled() reads as off.
    rule_.perSecond = std::max(0.0, share) * static_cast<double>(std::max<std::size_t>(1, workers));
    // A bucket holds at least one replay at the limit, or it could never run.
    rule_.burst = std::max(burst, cpuLimit);
}

double CpuBudget::estimate(std::uint32_t steps) const {
    std::lock_guard lock(estimateMutex_);
    const double cost = static_cast<double>(steps) * cpuPerStep_;
    return cpuLimit_ > 0.0 ? std::min(cost, cpuLimit_) : cost;
}

std::optional<CpuBudget::Reservation> CpuBudget::reserve(const std::string& address,
                                                         const std::string& player, double cost,
                                                         std::int64_t nowMs, double& wait) {
    wait = 0.0;
    // The cost is cut to the burst, as a full bucket holds no more; settle() charges what the
    // replay took beyond it.
    Reservation r{"cpu:address:" + address, "cpu:player:" + player,
                  enabled() ? std::max(0.0, std::min(cost, rule_.burst) - kRounding) : 0.0};
    if (!enabled() || r.reserved <= 0.0) {
        return r;
    }
    auto granted = [&](const std::string& key) {
        const auto d = buckets_.take(key, rule_, r.reserved, nowMs);
        if (!d) {
            ServerLog::error(fmt::format("a replay budget: {} ({})", d.error().message, d.error().code));
            // A bucket that cannot be read counts as granted, so the replay goes on.
            return true;
        }
        if (!d->granted) {
            wait = d->waitSeconds;
        }
        return d->granted;
    };
    if (!granted(r.address)) {
        return std::nullopt;
    }
    if (!granted(r.player)) {
        // The address's share back: nothing ran.
        (void)buckets_.charge(r.address, rule_, -r.reserved, nowMs);
        return std::nullopt;
    }
    return r;
}

void CpuBudget::settle(const Reservation& reservation, double cpuSeconds, std::int64_t nowMs) {
    if (!enabled()) {
        return;
    }
    // With 2 seconds reserved, a replay of 3 owes 1 more, and one of 0.5 gets 1.5 back as a
    // negative charge.
    const double owed = cpuSeconds - reservation.reserved;
    if (owed == 0.0) {
        return;
    }
    for (const auto* key : {&reservation.address, &reservation.player}) {
        if (auto charged = buckets_.charge(*key, rule_, owed, nowMs); !charged) {
            ServerLog::error(
                fmt::format("a replay budget: {} ({})", charged.error().message, charged.error().code));
        }
    }
}

void CpuBudget::observe(std::uint32_t steps, double cpuSeconds) {
    // Short replays are mostly the world's set-up: they would skew the rate.
    if (steps < 24000 || cpuSeconds <= 0.0) {
        return;
    }
    std::lock_guard lock(estimateMutex_);
    // A moving average: from 1.0e-6, a replay measured at 2.0e-6 a step moves the rate to 1.2e-6.
    cpuPerStep_ = 0.8 * cpuPerStep_ + 0.2 * (cpuSeconds / static_cast<double>(steps));
}

} // namespace glintway::server
