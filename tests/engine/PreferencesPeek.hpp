#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

namespace engine::testing {

// A preferences file read from outside its store: what a commit has put on
// disk, whatever the store holds in memory.
class PreferencesPeek {
public:
    // The int stored under `key` in the file at `path`, through a read-only
    // connection of its own; none when the key is not there.
    [[nodiscard]] static std::optional<std::int64_t> intOf(const std::string& path, const std::string& key) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        std::optional<std::int64_t> result;
        if (sqlite3_prepare_v2(db, "SELECT value FROM preferences WHERE key = ?1", -1, &s, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(s) == SQLITE_ROW) {
                result = sqlite3_column_int64(s, 0);
            }
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
        return result;
    }
};

} // namespace engine::testing
