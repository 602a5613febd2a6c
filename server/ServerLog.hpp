#pragma once

#include <string_view>

namespace glintway::server {

// One line per event on standard error, with a UTC time stamp; journald
// keeps them under systemd. Never given a token, a secret or a password.
class ServerLog {
public:
    static void info(std::string_view line);
    static void error(std::string_view line);
    // Tests and benchmarks turn the output off.
    static void setQuiet(bool quiet);
};

} // namespace glintway::server
