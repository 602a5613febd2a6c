/*
 * Formats each event as one stamped line and writes it to standard error, unless the process-wide
 * quiet flag is set; the flag is atomic, so it may change while other threads log.
 */
#include "server/ServerLog.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdio>

namespace glintway::server {

namespace {
std::atomic<bool> quiet{false};

void write(const char* level, std::string_view line) {
    if (quiet) {
        return;
    }
    // system_clock counts in UTC, which is what the literal Z in the format claims.
    const auto now = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
    // One fputs per line, so lines from several threads do not interleave.
    const std::string text = fmt::format("{:%Y-%m-%dT%H:%M:%S}Z {} {}\n", now, level, line);
    std::fputs(text.c_str(), stderr);
}
} // namespace

void ServerLog::info(std::string_view line) {
    write("info", line);
}

void ServerLog::error(std::string_view line) {
    write("error", line);
}

void ServerLog::setQuiet(bool q) {
    quiet = q;
}

} // namespace glintway::server
