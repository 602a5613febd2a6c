#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace glintway::server {

// The answers to board pages for a moment (`ttl`), so the top of a busy
// board is read from the database a few times a second, not once a
// request, and answered on the thread that read the request. A run stored
// by this process drops its board's pages at once; another process's runs
// show within `ttl`. Bounded: when full, the stale pages go, then all.
class PageCache {
public:
    using Clock = std::chrono::steady_clock;

    PageCache(std::chrono::milliseconds ttl, std::size_t maxPages);

    // Taken before the page is read from the store; put() with it.
    [[nodiscard]] std::uint64_t generation(const std::string& board) const;
    [[nodiscard]] std::optional<std::string> get(const std::string& key, Clock::time_point now) const;
    // Keeps the page unless its board changed since `generation`.
    void put(const std::string& key, const std::string& board, std::uint64_t generation, std::string body,
             Clock::time_point now);
    // A run went on the board: its pages are read again.
    void invalidate(const std::string& board);

    [[nodiscard]] bool enabled() const { return ttl_.count() > 0; }

private:
    struct Page {
        std::string body;
        std::string board;
        std::uint64_t generation = 0;
        Clock::time_point expires;
    };

    std::chrono::milliseconds ttl_;
    std::size_t maxPages_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Page> pages_;
    std::unordered_map<std::string, std::uint64_t> generations_;
};

} // namespace glintway::server
