#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace glintway::server {

// Token buckets by key (an address, a token): each key may spend `burst`
// requests at once and gets `perSecond` back. The table is bounded: when it
// is full, the buckets that have refilled (idle keys) are forgotten first,
// then the least recently used ones. Per process: behind a load balancer
// each process counts on its own.
class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    struct Rule {
        double perSecond = 0.0; // 0: unlimited
        double burst = 1.0;
    };

    explicit RateLimiter(Rule rule, std::size_t maxKeys = 100000);

    // 0 when the request may go on (one token spent); else the seconds until
    // the next token.
    [[nodiscard]] double take(const std::string& key, Clock::time_point now = Clock::now());

    [[nodiscard]] std::size_t keys() const;
    [[nodiscard]] const Rule& rule() const { return rule_; }

private:
    struct Bucket {
        double tokens = 0.0;
        Clock::time_point updated;
    };
    void makeRoom(Clock::time_point now);

    Rule rule_;
    std::size_t maxKeys_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

} // namespace glintway::server
