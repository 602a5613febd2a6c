/*
 * Stamps each line with the UTC time and writes it to standard error unless the output is quiet.
 * Error lines first ask one token bucket shared by the whole process; a refused line is not
 * written but raises two counts, the pending one that the next report resets and the total that
 * only grows. Info lines skip the bucket.
 */
#include "server/ServerLog.hpp"

#include "server/RateLimiter.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace glintway::server {

namespace {

std::atomic<bool> quiet{false};
std::atomic<std::uint64_t> droppedTotal{0};

struct Errors {
    std::mutex mutex;
    RateLimiter bucket{{ServerLog::kErrorsPerSecond, ServerLog::kErrorBurst}, 4};
    std::uint64_t unreported = 0;
};

Errors& errors() {
    static Errors e;
    return e;
}

void write(const char* level, std::string_view line) {
    if (quiet) {
        return;
    }
    // Cut to milliseconds, so that %S prints three decimals.
    const auto now = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
    // One fputs per line, so lines from several threads do not interleave.
    const std::string text = fmt::format("{:%Y-%m-%dT%H:%M:%S}Z {} {}\n", now, level, line);
    std::fputs(text.c_str(), stderr);
}

void reportDropped(std::uint64_t n) {
    if (n > 0) {
        write("error", fmt::format("({} more error lines left out: too many at once)", n));
    }
}

} // namespace

void ServerLog::info(std::string_view line) {
    write("info", line);
}

void ServerLog::error(std::string_view line) {
    Errors& e = errors();
    std::uint64_t report = 0;
    {
        // The count is read and zeroed under one lock, so two threads never report the same lines;
        // the writing waits until the lock is released.
        std::lock_guard lock(e.mutex);
        if (e.bucket.take("error") > 0.0) {
            ++e.unreported;
            ++droppedTotal;
            return;
        }
        report = e.unreported;
        e.unreported = 0;
    }
    reportDropped(report);
    write("error", line);
}

void ServerLog::flush() {
    Errors& e = errors();
    std::uint64_t report = 0;
    {
        std::lock_guard lock(e.mutex);
        report = e.unreported;
        e.unreported = 0;
    }
    reportDropped(report);
}

std::uint64_t ServerLog::dropped() {
    return droppedTotal;
}

void ServerLog::setQuiet(bool q) {
    quiet = q;
}

} // namespace glintway::server
