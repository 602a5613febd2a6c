/*
 * Reads the system clock as local calendar fields and writes such fields out by a pattern. now()
 * splits a single clock reading, so the seconds and the nanoseconds belong to the same instant.
 * format() walks the pattern from left to right, replacing the tokens it knows and copying the
 * rest.
 */
#include "engine/DateTime.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <utility>

namespace engine {

DateTime DateTime::now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    localtime_r(&ts.tv_sec, &local);
    DateTime t;
    // tm_year counts from 1900 and tm_mon from 0.
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    t.nanosecond = ts.tv_nsec;
    return t;
}

std::string DateTime::format(std::string_view pattern) const {
    std::string out;
    out.reserve(pattern.size() + 8);
    // Nine digits of the fraction; "f" runs take their leading digits.
    const std::string fraction = fmt::format("{:09}", std::clamp<std::int64_t>(nanosecond, 0, 999'999'999));
    const std::pair<std::string_view, int> twoDigit[] = {
        {"MM", month}, {"dd", day}, {"HH", hour}, {"mm", minute}, {"ss", second}};
    std::size_t i = 0;
    while (i < pattern.size()) {
        const std::string_view rest = pattern.substr(i);
        if (rest.starts_with("yyyy")) {
            out += fmt::format("{:04}", year);
            i += 4;
            continue;
        }
        if (rest.front() == 'f') {
            std::size_t n = 1;
            // A run stops at seven, so an eighth f starts a new run and repeats the first digit.
            // Digits are cut, not rounded: 987654321 with fff gives 987.
            while (n < 7 && n < rest.size() && rest[n] == 'f') {
                ++n;
            }
            out.append(fraction, 0, n);
            i += n;
            continue;
        }
        bool matched = false;
        for (const auto& [token, value] : twoDigit) {
            if (rest.starts_with(token)) {
                out += fmt::format("{:02}", value);
                i += token.size();
                matched = true;
                break;
            }
        }
        // A lone M or a yyy matches no token and is copied as it stands.
        if (!matched) {
            out += rest.front();
            ++i;
        }
    }
    return out;
}

} // namespace engine
