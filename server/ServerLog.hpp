#pragma once

#include <cstdint>
#include <string_view>

namespace glintway::server {

// One line per event on standard error, with a UTC time stamp; journald
// keeps them under systemd. Never given a token, a secret or a password.
//
// Error lines are rate limited (kErrorsPerSecond, bursts of kErrorBurst): an
// outage of the database fails every request, and the log must not grow by
// a line each. What was left out is counted, and the count is written as a
// line of its own with the next error that passes, or by flush().
class ServerLog {
public:
    static constexpr double kErrorsPerSecond = 5.0;
    static constexpr double kErrorBurst = 50.0;

    static void info(std::string_view line);
    static void error(std::string_view line);
    // Writes the count of error lines left out since the last one written.
    static void flush();
    // Error lines left out since the start (all of them, for tests).
    [[nodiscard]] static std::uint64_t dropped();
    // Tests and benchmarks turn the output off.
    static void setQuiet(bool quiet);
};

} // namespace glintway::server
