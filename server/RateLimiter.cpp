/*
 * Limits how often each key may act, by token bucket. take() works out the refill from the time
 * since the bucket's last update, so no timer runs, and calls makeRoom() before it adds a key to a
 * full table. One mutex guards the table, and makeRoom() relies on its caller holding it.
 */
#include "server/RateLimiter.hpp"

#include <algorithm>
#include <vector>

namespace glintway::server {

RateLimiter::RateLimiter(Rule rule, std::size_t maxKeys)
    : rule_(rule), maxKeys_(std::max<std::size_t>(2, maxKeys)) {
    rule_.burst = std::max(1.0, rule_.burst);
}

double RateLimiter::take(const std::string& key, Clock::time_point now) {
    // Leaving here also keeps a zero rate out of the divisions below and in makeRoom().
    if (rule_.perSecond <= 0.0) {
        return 0.0;
    }
    std::lock_guard lock(mutex_);
    auto it = buckets_.find(key);
    if (it == buckets_.end()) {
        if (buckets_.size() >= maxKeys_) {
            makeRoom(now);
        }
        it = buckets_.emplace(key, Bucket{rule_.burst, now}).first;
    }
    Bucket& b = it->second;
    const double elapsed = std::chrono::duration<double>(now - b.updated).count();
    // `now` is taken before the wait for the mutex, so it can lie behind `updated`; such a call
    // must not take tokens away or turn the bucket's time back.
    if (elapsed > 0) {
        b.tokens = std::min(rule_.burst, b.tokens + elapsed * rule_.perSecond);
        b.updated = now;
    }
    if (b.tokens >= 1.0) {
        b.tokens -= 1.0;
        return 0.0;
    }
    // With 0.5 tokens left at 20 a second the wait is 0.5 / 20 = 0.025 s.
    return (1.0 - b.tokens) / rule_.perSecond;
}

std::size_t RateLimiter::keys() const {
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

void RateLimiter::makeRoom(Clock::time_point now) {
    // A full bucket is the same as a forgotten one.
    const auto refill = std::chrono::duration<double>(rule_.burst / rule_.perSecond);
    std::erase_if(buckets_, [&](const auto& kv) { return now - kv.second.updated >= refill; });
    if (buckets_.size() < maxKeys_) {
        return;
    }
    // Still full: forget the older half.
    std::vector<Clock::time_point> times;
    times.reserve(buckets_.size());
    for (const auto& kv : buckets_) {
        times.push_back(kv.second.updated);
    }
    auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    const auto cut = *middle;
    // Buckets as old as the median go too, so at least half the table is freed.
    std::erase_if(buckets_, [&](const auto& kv) { return kv.second.updated <= cut; });
}

} // namespace glintway::server
