#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Info, Error };

struct LogEntry {
    LogLevel level = LogLevel::Info;
    std::string text;
};

// The engine's log. Keeps the most recent lines for tests and tools to read
// (bounded, so a long soak does not grow it) and counts every error ever seen.
class Log {
public:
    static constexpr std::size_t kKeptEntries = 4096;

    void log(std::string_view text);
    void logError(std::string_view text);

    [[nodiscard]] const std::deque<LogEntry>& entries() const { return entries_; }
    [[nodiscard]] std::size_t errorCount() const { return errorCount_; }
    // True when a kept line contains `fragment`.
    [[nodiscard]] bool contains(std::string_view fragment) const;
    [[nodiscard]] bool containsError(std::string_view fragment) const;
    void clear();

    // Echo to standard error (on for the real game, off in tests).
    void setEcho(bool echo) { echo_ = echo; }

private:
    void add(LogLevel level, std::string_view text);

    std::deque<LogEntry> entries_;
    std::size_t errorCount_ = 0;
    bool echo_ = false;
};

// Log through the current world, or to standard error when there is none.
void log(std::string_view text);
void logError(std::string_view text);

} // namespace engine
