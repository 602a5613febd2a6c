#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace glintway::server {

// Token buckets by key (an address, a token) in this process: each key may
// spend `burst` tokens at once and gets `perSecond` back. The table is
// bounded: when it is full, the buckets that have refilled (idle keys) are
// forgotten first, then the least recently used ones. The limits shared by
// several processes (SharedBuckets) keep their buckets in the database; a
// store of one process keeps them here.
class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    struct Rule {
        double perSecond = 0.0; // 0: unlimited
        double burst = 1.0;
    };
    struct Taken {
        double tokens = 0.0;      // taken; 0 when the bucket held less than asked
        double waitSeconds = 0.0; // when none were taken: until it holds what was asked
    };

    explicit RateLimiter(Rule rule, std::size_t maxKeys = 100000);

    // With this limiter's rule: 0 when the request may go on (one token
    // spent); else the seconds until the next token.
    [[nodiscard]] double take(const std::string& key, Clock::time_point now = Clock::now());

    // With a rule of the caller's: refills the bucket, then takes what it
    // holds up to `most` if it holds at least `least`.
    [[nodiscard]] Taken take(const std::string& key, Rule rule, double least, double most,
                             Clock::time_point now);
    // Takes `cost` whatever the bucket holds, down to -burst (a debt); a
    // cost below 0 gives tokens back, up to the burst.
    void charge(const std::string& key, Rule rule, double cost, Clock::time_point now);

    [[nodiscard]] std::size_t keys() const;
    [[nodiscard]] const Rule& rule() const { return rule_; }

private:
    struct Bucket {
        double tokens = 0.0;
        Clock::time_point updated;
        double refillSeconds = 0.0; // from empty to full under its rule
    };
    Bucket& refilled(const std::string& key, Rule rule, Clock::time_point now);
    void makeRoom(Clock::time_point now);

    Rule rule_;
    std::size_t maxKeys_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

} // namespace glintway::server
