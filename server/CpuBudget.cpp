#include "server/CpuBudget.hpp"

#include <algorithm>
#include <vector>

namespace glintway::server {

double CpuBudget::LocalLedger::add(const std::string& key, double delta, std::int64_t nowMs,
                                   const Rule& rule) {
    std::lock_guard lock(mutex_);
    auto it = buckets_.find(key);
    if (it == buckets_.end()) {
        if (buckets_.size() >= maxKeys_) {
            // A full bucket is the same as a forgotten one; then the oldest half.
            const auto refillMs = static_cast<std::int64_t>(rule.burst / rule.perSecond * 1000.0);
            std::erase_if(buckets_, [&](const auto& kv) { return nowMs - kv.second.updatedMs >= refillMs; });
            if (buckets_.size() >= maxKeys_) {
                std::vector<std::int64_t> times;
                for (const auto& kv : buckets_) {
                    times.push_back(kv.second.updatedMs);
                }
                auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
                std::nth_element(times.begin(), middle, times.end());
                const auto cut = *middle;
                std::erase_if(buckets_, [&](const auto& kv) { return kv.second.updatedMs <= cut; });
            }
        }
        it = buckets_.emplace(key, Bucket{rule.burst, nowMs}).first;
    }
    Bucket& b = it->second;
    // A clock set back refills nothing.
    const auto elapsedMs = std::max<std::int64_t>(0, nowMs - b.updatedMs);
    b.balance = std::min(rule.burst, b.balance + static_cast<double>(elapsedMs) / 1000.0 * rule.perSecond);
    b.updatedMs = std::max(b.updatedMs, nowMs);
    b.balance = std::min(rule.burst, b.balance + delta);
    return b.balance;
}

CpuBudget::CpuBudget(double share, std::size_t workers, double burst, double cpuLimit,
                     std::unique_ptr<Ledger> ledger)
    : cpuLimit_(cpuLimit), ledger_(std::move(ledger)) {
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
    Reservation r{"address " + address, "player " + player, enabled() ? std::min(cost, rule_.burst) : 0.0};
    if (!enabled()) {
        return r;
    }
    // Sums of CPU-seconds round: a balance a hair below zero is zero.
    constexpr double kRounding = -1e-9;
    const double afterAddress = ledger_->add(r.address, -r.reserved, nowMs, rule_);
    if (afterAddress < kRounding) {
        (void)ledger_->add(r.address, r.reserved, nowMs, rule_);
        wait = -afterAddress / rule_.perSecond;
        return std::nullopt;
    }
    const double afterPlayer = ledger_->add(r.player, -r.reserved, nowMs, rule_);
    if (afterPlayer < kRounding) {
        (void)ledger_->add(r.player, r.reserved, nowMs, rule_);
        (void)ledger_->add(r.address, r.reserved, nowMs, rule_);
        wait = -afterPlayer / rule_.perSecond;
        return std::nullopt;
    }
    return r;
}

void CpuBudget::settle(const Reservation& reservation, double cpuSeconds, std::int64_t nowMs) {
    if (!enabled()) {
        return;
    }
    const double difference = reservation.reserved - cpuSeconds;
    if (difference != 0.0) {
        (void)ledger_->add(reservation.address, difference, nowMs, rule_);
        (void)ledger_->add(reservation.player, difference, nowMs, rule_);
    }
}

void CpuBudget::observe(std::uint32_t steps, double cpuSeconds) {
    // Short replays are mostly the world's set-up: they would skew the rate.
    if (steps < 24000 || cpuSeconds <= 0.0) {
        return;
    }
    std::lock_guard lock(estimateMutex_);
    cpuPerStep_ = 0.8 * cpuPerStep_ + 0.2 * (cpuSeconds / static_cast<double>(steps));
}

} // namespace glintway::server
