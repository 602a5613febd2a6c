#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// A local date and time with sub-second digits.
struct DateTime {
    int year = 1970;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::int64_t nanosecond = 0;

    [[nodiscard]] static DateTime now();

    // Patterns: yyyy, MM, dd, HH, mm, ss, and f to fffffff (that many leading
    // digits of the fraction of a second); every other character is copied.
    [[nodiscard]] std::string format(std::string_view pattern) const;
};

} // namespace engine
