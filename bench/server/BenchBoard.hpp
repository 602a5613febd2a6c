#pragma once

#include <cstdint>
#include <string>

namespace glintway::server::bench {

// Fills a board of a fresh store (SQLite file or PostgreSQL URL, migrations
// applied) with `players` players, each with one run, in one transaction of
// plain SQL: the benchmarks need boards far larger than submitting run by run
// could make. Half the players share ten low scores (a hundred thousand
// ties each on a million, as on a real board where most runs end early),
// the others spread over 0..299; the rank index is filled too.
class BenchBoard {
public:
    static void fillSqlite(const std::string& file, const std::string& board, std::int64_t players);
    static void fillPostgres(const std::string& url, const std::string& board, std::int64_t players);
    // The id of the i-th filled player (0-based).
    [[nodiscard]] static std::string playerId(std::int64_t i);
    [[nodiscard]] static std::int32_t scoreOf(std::int64_t i) {
        return static_cast<std::int32_t>(i % 2 == 0 ? (i * 7919) % 10 : (i * 7919) % 300);
    }
};

} // namespace glintway::server::bench
