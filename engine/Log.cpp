/*
 * Stores log lines in a bounded queue, counts warnings and errors, and optionally echoes lines to
 * standard error. The member logging functions all end in add; errorOnce first filters by key. The
 * free functions pass their text to the current world's log, or echo it directly when there is no
 * world.
 */
#include "engine/Log.hpp"

#include "engine/World.hpp"

#include <atomic>
#include <cstdio>
#include <filesystem>

namespace engine {

namespace {

// Shared by every Log in the process; atomic, so it can be read and set from different threads.
std::atomic<bool> gVerbose{false};

void echo(const LogEntry& entry) {
    const std::string line = Log::echoLine(entry);
    if (!line.empty()) {
        std::fputs(line.c_str(), stderr);
    }
}

} // namespace

void Log::setVerbose(bool verbose) noexcept {
    gVerbose = verbose;
}

bool Log::verbose() noexcept {
    return gVerbose;
}

std::string Log::echoLine(const LogEntry& entry) {
    // The empty result tells echo to write nothing; a line that is shown always has at least its
    // prefix and newline.
    if (entry.level == LogLevel::Info && !verbose()) {
        return {};
    }
    // An error "no mesh" raised at GameManager.cpp:358 becomes "glintway: error: no mesh (at
    // GameManager.cpp:358)".
    std::string line = "glintway: ";
    if (entry.level == LogLevel::Error) {
        line += "error: ";
    } else if (entry.level == LogLevel::Warning) {
        line += "warning: ";
    }
    line += entry.text;
    if (!entry.where.empty()) {
        line += " (at " + entry.where + ")";
    }
    line += '\n';
    return line;
}

void Log::log(std::string_view text) {
    add(LogLevel::Info, text);
}

void Log::logWarning(std::string_view text) {
    add(LogLevel::Warning, text);
}

void Log::logError(std::string_view text) {
    add(LogLevel::Error, text);
}

void Log::errorOnce(std::string_view key, std::string_view message, SourcePlace where) {
    // The insertion fails when the key is already present, so the test and the marking are one
    // step.
    if (!onceKeys_.emplace(key).second) {
        return;
    }
    add(LogLevel::Error, message,
        std::filesystem::path(where.file_name()).filename().string() + ":" + std::to_string(where.line()));
}

void Log::forgetOnce(std::string_view key) {
    // The set's transparent comparison finds a string_view without building a string; erasing then
    // goes through the iterator.
    if (const auto it = onceKeys_.find(key); it != onceKeys_.end()) {
        onceKeys_.erase(it);
    }
}

void Log::add(LogLevel level, std::string_view text, std::string where) {
    if (level == LogLevel::Error) {
        ++errorCount_;
    } else if (level == LogLevel::Warning) {
        ++warningCount_;
    }
    entries_.push_back({level, std::string(text), std::move(where)});
    if (echo_) {
        echo(entries_.back());
    }
    // One line is added per call, so dropping one is enough to hold the limit: the 4097th pushes
    // out the oldest. The counters are not reduced.
    if (entries_.size() > kKeptEntries) {
        entries_.pop_front();
    }
}

// Searches only the lines still kept, so an old one may be gone although it was counted.
bool Log::contains(std::string_view fragment) const {
    for (const auto& e : entries_) {
        if (e.text.find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool Log::containsError(std::string_view fragment) const {
    for (const auto& e : entries_) {
        if (e.level == LogLevel::Error && e.text.find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Forgetting the keys lets errorOnce report each of them again. The echo setting stays.
void Log::clear() {
    entries_.clear();
    onceKeys_.clear();
    errorCount_ = 0;
    warningCount_ = 0;
}

namespace {

void logAt(LogLevel level, std::string_view text) {
    if (World* w = World::currentOrNull()) {
        switch (level) {
        case LogLevel::Info:
            w->log().log(text);
            break;
        case LogLevel::Warning:
            w->log().logWarning(text);
            break;
        case LogLevel::Error:
            w->log().logError(text);
            break;
        }
    } else {
        // Without a world the line is neither stored nor counted, and no echo setting can silence
        // it; info lines still need verbose.
        echo({level, std::string(text), {}});
    }
}

} // namespace

void log(std::string_view text) {
    logAt(LogLevel::Info, text);
}

void logWarning(std::string_view text) {
    logAt(LogLevel::Warning, text);
}

void logError(std::string_view text) {
    logAt(LogLevel::Error, text);
}

} // namespace engine
