#pragma once

#include <cstddef>
#include <deque>
#include <set>
#include <string>
#include <string_view>
#if __has_include(<source_location>)
#include <source_location>
#endif

namespace engine {

// The place of a call. std::source_location where the library has it; clang
// 14 over this libstdc++ (the fuzz build) lacks it, and gets the same from
// the builtins both compilers have.
#if defined(__cpp_lib_source_location)
using SourcePlace = std::source_location;
#else
struct SourcePlace {
    [[nodiscard]] static constexpr SourcePlace current(const char* file = __builtin_FILE(),
                                                       unsigned line = __builtin_LINE()) noexcept {
        SourcePlace p;
        p.file_ = file;
        p.line_ = line;
        return p;
    }
    [[nodiscard]] constexpr const char* file_name() const noexcept { return file_; }
    [[nodiscard]] constexpr unsigned line() const noexcept { return line_; }

private:
    const char* file_ = "";
    unsigned line_ = 0;
};
#endif

enum class LogLevel { Info, Warning, Error };

struct LogEntry {
    LogLevel level = LogLevel::Info;
    std::string text;
    // Where an errorOnce line was raised ("GameManager.cpp:358"); empty for the others.
    std::string where;
};

// The engine's log. Keeps the most recent lines for tests and tools to read
// (bounded, so a long soak does not grow it) and counts every error ever seen.
//
// Echoed to standard error (the real game; tests keep it quiet) as
// "glintway: error: ...", "glintway: warning: ..." and, with --verbose only,
// the info lines as "glintway: ...".
class Log {
public:
    static constexpr std::size_t kKeptEntries = 4096;

    // Info: what a player need not read (start-up details, the ad events).
    void log(std::string_view text);
    // Something does not work as it should, and the game goes on without it.
    void logWarning(std::string_view text);
    void logError(std::string_view text);
    // An error that would repeat (every frame, every move): logged, with the
    // place of the call, the first time `key` comes; later ones are neither
    // logged nor counted until forgetOnce(key).
    void errorOnce(std::string_view key, std::string_view message,
                   SourcePlace where = SourcePlace::current());
    void forgetOnce(std::string_view key);

    [[nodiscard]] const std::deque<LogEntry>& entries() const noexcept { return entries_; }
    [[nodiscard]] std::size_t errorCount() const noexcept { return errorCount_; }
    [[nodiscard]] std::size_t warningCount() const noexcept { return warningCount_; }
    // True when a kept line contains `fragment`.
    [[nodiscard]] bool contains(std::string_view fragment) const;
    [[nodiscard]] bool containsError(std::string_view fragment) const;
    void clear();

    // Echo to standard error (on for the real game, off in tests).
    void setEcho(bool echo) noexcept { echo_ = echo; }
    // Whether echoed logs show their info lines too (--verbose); for the
    // whole process, off until set.
    static void setVerbose(bool verbose) noexcept;
    [[nodiscard]] static bool verbose() noexcept;

    // The line as it goes to standard error, or nothing for an info line
    // when not verbose.
    [[nodiscard]] static std::string echoLine(const LogEntry& entry);

private:
    void add(LogLevel level, std::string_view text, std::string where = {});

    std::deque<LogEntry> entries_;
    std::set<std::string, std::less<>> onceKeys_;
    std::size_t errorCount_ = 0;
    std::size_t warningCount_ = 0;
    bool echo_ = false;
};

// Log through the current world, or to standard error when there is none.
void log(std::string_view text);
void logWarning(std::string_view text);
void logError(std::string_view text);

} // namespace engine
