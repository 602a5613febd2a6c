/*
 * Formats fixed times and compares them with literal strings, then checks the clock reading by
 * turning its fields back into seconds. Only the last test depends on the machine's clock and time
 * zone.
 */
#include "engine/DateTime.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <utility>

using engine::DateTime;

namespace {

TEST(DateTimeTest, PatternsFormatAFixedTime) {
    const DateTime t{2024, 3, 7, 9, 5, 2, 123456789};
    const std::pair<const char*, const char*> cases[] = {
        {"yyyy-MM-dd HH-mm-ss-ffff", "2024-03-07 09-05-02-1234"},
        {"yyyyMMdd", "20240307"},
        {"HH:mm:ss.f", "09:05:02.1"},
        {"fffffff", "1234567"},
        {"ffffffff", "12345671"}, // an eighth f starts a new run
        {"dd/MM/yyyy", "07/03/2024"},
        {"M-d-y", "M-d-y"}, // single letters are not patterns
        {"", ""},
        {"screencapture_yyyy", "screencapture_2024"},
    };
    for (const auto& [pattern, expected] : cases) {
        EXPECT_EQ(t.format(pattern), expected) << pattern;
    }
}

TEST(DateTimeTest, SmallFractionsKeepTheirLeadingZeros) {
    // 4500 ns is 000004500 in nine digits: ffff takes the first four, 0000, and fffffff the first
    // seven, 0000045.
    const DateTime t{987, 12, 31, 23, 59, 59, 4500};
    EXPECT_EQ(t.format("yyyy-MM-dd HH-mm-ss-ffff"), "0987-12-31 23-59-59-0000");
    EXPECT_EQ(t.format("fffffff"), "0000045");
}

TEST(DateTimeTest, NowIsTheLocalTime) {
    // Reading the clock on both sides of now() lets the second turn over in between without
    // failing the test.
    const std::time_t before = std::time(nullptr);
    const DateTime t = DateTime::now();
    const std::time_t after = std::time(nullptr);
    // Back through the local time zone, the fields give the clock's seconds.
    std::tm local{};
    local.tm_year = t.year - 1900;
    local.tm_mon = t.month - 1;
    local.tm_mday = t.day;
    local.tm_hour = t.hour;
    local.tm_min = t.minute;
    local.tm_sec = t.second;
    // With -1, mktime works out itself whether daylight saving applies; 0 could shift the result
    // by an hour.
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    EXPECT_GE(t.nanosecond, 0);
    EXPECT_LT(t.nanosecond, 1'000'000'000);
}

} // namespace
