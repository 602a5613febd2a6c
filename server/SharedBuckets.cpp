/*
 * Token buckets kept in the store, with a small local memory that spares it round trips. take()
 * first spends tokens leased earlier or repeats a refusal still in force, and otherwise asks the
 * store. When the store is shared it asks for more than the cost and keeps the surplus for
 * kLeaseMs. takeLocal() answers without a shared store, and charge() books a cost after the fact.
 * mutex_ guards the local memory and is not held during store calls.
 */
#include "server/SharedBuckets.hpp"

#include <algorithm>
#include <cmath>

namespace glintway::server {

SharedBuckets::SharedBuckets(Store& store, std::size_t maxKeys)
    : store_(store), maxKeys_(std::max<std::size_t>(16, maxKeys)) {}

// With 20 a second and bursts of 100, cost 1 leases min(10, 5) = 5 tokens. With 2 and 20 it is
// min(2, 0.5), raised to the cost of 1, so nothing is left over to keep.
double SharedBuckets::leaseOf(Rule rule, double cost) {
    return std::max(cost, std::min(rule.burst / 10.0, rule.perSecond / 4.0));
}

// The caller holds mutex_. An entry goes only when both its lease and its refusal have run out.
void SharedBuckets::forgetStale(std::int64_t nowMs) {
    std::erase_if(local_, [&](const auto& kv) {
        return kv.second.leaseEndsMs <= nowMs && kv.second.refusedUntilMs <= nowMs;
    });
    if (local_.size() >= maxKeys_) {
        local_.clear(); // leases given up early: stricter, never looser
    }
}

Result<SharedBuckets::Decision> SharedBuckets::take(const std::string& key, Rule rule, double cost,
                                                    std::int64_t nowMs) {
    if (rule.perSecond <= 0.0) {
        return Decision{};
    }
    {
        std::lock_guard lock(mutex_);
        auto it = local_.find(key);
        if (it != local_.end()) {
            Local& l = it->second;
            if (l.leaseEndsMs > nowMs && l.leased >= cost) {
                l.leased -= cost;
                return Decision{};
            }
            if (l.refusedUntilMs > nowMs) {
                return Decision{false, static_cast<double>(l.refusedUntilMs - nowMs) / 1000.0};
            }
        }
    }
    // The store only when the lease is spent: one round trip per lease.
    const bool leases = store_.shared();
    const double most = leases ? leaseOf(rule, cost) : cost;
    auto taken = store_.takeTokens(key, {rule.perSecond, rule.burst}, cost, most, nowMs);
    if (!taken) {
        return fail(std::move(taken).error());
    }
    std::lock_guard lock(mutex_);
    if (taken->tokens >= cost) {
        if (leases && taken->tokens > cost) {
            if (local_.size() >= maxKeys_) {
                forgetStale(nowMs);
            }
            Local& l = local_[key];
            // Set, not added to: what an older lease had left is dropped. Of 5 tokens taken at
            // cost 1, 4 stay here.
            l.leased = taken->tokens - cost;
            l.leaseEndsMs = nowMs + kLeaseMs;
            l.refusedUntilMs = 0;
        }
        return Decision{};
    }
    // Rounded up, so a wait of 0.4 ms is still remembered as 1 ms.
    const auto waitMs = static_cast<std::int64_t>(std::ceil(taken->waitSeconds * 1000.0));
    if (waitMs > 0) {
        if (local_.size() >= maxKeys_) {
            forgetStale(nowMs);
        }
        local_[key].refusedUntilMs = nowMs + waitMs;
    }
    return Decision{false, taken->waitSeconds};
}

// An empty result means that only the store can tell, and the caller has to go on to take(). With
// an unshared store there is always an answer, and a store error counts as let through.
std::optional<SharedBuckets::Decision> SharedBuckets::takeLocal(const std::string& key, Rule rule,
                                                                double cost, std::int64_t nowMs) {
    if (rule.perSecond <= 0.0) {
        return Decision{};
    }
    if (!store_.shared()) {
        // One process: its buckets are in its memory.
        auto d = take(key, rule, cost, nowMs);
        return d ? std::optional<Decision>(*d) : std::optional<Decision>(Decision{});
    }
    std::lock_guard lock(mutex_);
    const auto it = local_.find(key);
    if (it == local_.end()) {
        return std::nullopt;
    }
    Local& l = it->second;
    if (l.leaseEndsMs > nowMs && l.leased >= cost) {
        l.leased -= cost;
        return Decision{};
    }
    if (l.refusedUntilMs > nowMs) {
        return Decision{false, static_cast<double>(l.refusedUntilMs - nowMs) / 1000.0};
    }
    return std::nullopt;
}

// A positive cost takes tokens, a negative one gives them back; the store is told in both cases.
Result<void> SharedBuckets::charge(const std::string& key, Rule rule, double cost, std::int64_t nowMs) {
    if (rule.perSecond <= 0.0 || cost == 0.0) {
        return {};
    }
    {
        std::lock_guard lock(mutex_);
        if (cost > 0.0) {
            // What is owed now outweighs a lease held here.
            local_.erase(key);
        } else if (const auto it = local_.find(key); it != local_.end()) {
            // Given back: a refusal remembered here may no longer hold.
            it->second.refusedUntilMs = 0;
        }
    }
    return store_.chargeTokens(key, {rule.perSecond, rule.burst}, cost, nowMs);
}

} // namespace glintway::server
