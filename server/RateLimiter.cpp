/*
 * Keeps token buckets that refill lazily: no timer runs, and a take or a charge tops its bucket up
 * for the time since the last update before spending from it. Both lock the table and go through
 * refilled, which gives a missing key a full bucket and calls makeRoom first when the table is at
 * its bound. A rule without a positive rate returns before the lock and leaves no bucket behind.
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
    if (rule_.perSecond <= 0.0) {
        return 0.0;
    }
    const Taken t = take(key, rule_, 1.0, 1.0, now);
    return t.tokens > 0.0 ? 0.0 : t.waitSeconds;
}

// Call with mutex_ held, and use the reference only while it is held: another thread's makeRoom
// may erase the bucket.
RateLimiter::Bucket& RateLimiter::refilled(const std::string& key, Rule rule, Clock::time_point now) {
    auto it = buckets_.find(key);
    if (it == buckets_.end()) {
        if (buckets_.size() >= maxKeys_) {
            makeRoom(now);
        }
        it = buckets_.emplace(key, Bucket{rule.burst, now, 0.0}).first;
    }
    Bucket& b = it->second;
    // Time from the deepest debt (-burst) to full: a burst of 10 at 2 per second gives 10 s.
    b.refillSeconds = rule.perSecond > 0.0 ? 2.0 * rule.burst / rule.perSecond : 0.0;
    const double elapsed = std::chrono::duration<double>(now - b.updated).count();
    // Callers read the clock before they lock, so now can be behind updated; such a call adds
    // nothing and does not move updated back.
    if (elapsed > 0) {
        b.tokens = std::min(rule.burst, b.tokens + elapsed * rule.perSecond);
        b.updated = now;
    }
    return b;
}

RateLimiter::Taken RateLimiter::take(const std::string& key, Rule rule, double least, double most,
                                     Clock::time_point now) {
    if (rule.perSecond <= 0.0) {
        return {most, 0.0};
    }
    rule.burst = std::max(1.0, rule.burst);
    // A bucket never holds more than its burst, so a larger least could never be met.
    least = std::min(least, rule.burst);
    std::lock_guard lock(mutex_);
    Bucket& b = refilled(key, rule, now);
    if (b.tokens >= least) {
        // With 5 tokens and least 1, a most of 3 takes 3 and a most of 10 takes 5.
        const double taken = std::min(b.tokens, std::max(least, most));
        b.tokens -= taken;
        return {taken, 0.0};
    }
    return {0.0, (least - b.tokens) / rule.perSecond};
}

void RateLimiter::charge(const std::string& key, Rule rule, double cost, Clock::time_point now) {
    if (rule.perSecond <= 0.0) {
        return;
    }
    rule.burst = std::max(1.0, rule.burst);
    std::lock_guard lock(mutex_);
    Bucket& b = refilled(key, rule, now);
    b.tokens = std::clamp(b.tokens - cost, -rule.burst, rule.burst);
}

std::size_t RateLimiter::keys() const {
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

void RateLimiter::makeRoom(Clock::time_point now) {
    // A full bucket is the same as a forgotten one (a debt refills in twice
    // the time of a burst at most).
    std::erase_if(buckets_, [&](const auto& kv) {
        return now - kv.second.updated >= std::chrono::duration<double>(kv.second.refillSeconds);
    });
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
    // Ties with the cut go too: of the times 1, 2, 3, 4 the cut is 3 and only 4 stays.
    std::erase_if(buckets_, [&](const auto& kv) { return kv.second.updated <= cut; });
}

} // namespace glintway::server
