/*
 * Keeps page bodies until they expire or their board's counter moves on. A caller takes
 * generation(), reads the store, then passes that number to put(). invalidate() only raises the
 * counter; get() then refuses the board's older pages, which stay in memory until replaced or
 * cleared out.
 */
#include "server/PageCache.hpp"

#include <algorithm>

namespace glintway::server {

PageCache::PageCache(std::chrono::milliseconds ttl, std::size_t maxPages)
    : ttl_(ttl), maxPages_(std::max<std::size_t>(1, maxPages)) {}

std::uint64_t PageCache::generation(const std::string& board) const {
    std::lock_guard lock(mutex_);
    const auto it = generations_.find(board);
    return it == generations_.end() ? 0 : it->second;
}

std::optional<std::string> PageCache::get(const std::string& key, Clock::time_point now) const {
    if (!enabled()) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    const auto it = pages_.find(key);
    // A page is already stale at its exact expiry: with a ttl of 500 ms it is served at 499 ms,
    // not at 500.
    if (it == pages_.end() || it->second.expires <= now) {
        return std::nullopt;
    }
    const auto gen = generations_.find(it->second.board);
    if ((gen == generations_.end() ? 0 : gen->second) != it->second.generation) {
        return std::nullopt;
    }
    return it->second.body;
}

void PageCache::put(const std::string& key, const std::string& board, std::uint64_t generation,
                    std::string body, Clock::time_point now) {
    if (!enabled()) {
        return;
    }
    std::lock_guard lock(mutex_);
    const auto gen = generations_.find(board);
    if ((gen == generations_.end() ? 0 : gen->second) != generation) {
        return; // the board changed while the page was read
    }
    // Only a new key needs room; replacing a held page does not make the map grow.
    if (pages_.size() >= maxPages_ && pages_.find(key) == pages_.end()) {
        std::erase_if(pages_, [&](const auto& kv) { return kv.second.expires <= now; });
        if (pages_.size() >= maxPages_) {
            pages_.clear();
        }
    }
    pages_[key] = Page{std::move(body), board, generation, now + ttl_};
}

void PageCache::invalidate(const std::string& board) {
    std::lock_guard lock(mutex_);
    ++generations_[board]; // one counter a board: a few thousand after years of days and weeks
}

} // namespace glintway::server
