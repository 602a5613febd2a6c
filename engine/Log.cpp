#include "engine/Log.hpp"

#include "engine/World.hpp"

#include <cstdio>

namespace engine {

void Log::log(std::string_view text) { add(LogLevel::Info, text); }

void Log::logError(std::string_view text) { add(LogLevel::Error, text); }

void Log::add(LogLevel level, std::string_view text) {
    if (level == LogLevel::Error) {
        ++errorCount_;
    }
    if (echo_) {
        std::fprintf(stderr, "%s%.*s\n", level == LogLevel::Error ? "error: " : "", static_cast<int>(text.size()),
                     text.data());
    }
    entries_.push_back({level, std::string(text)});
    if (entries_.size() > kKeptEntries) {
        entries_.pop_front();
    }
}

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

void Log::clear() {
    entries_.clear();
    errorCount_ = 0;
}

void log(std::string_view text) {
    if (World* w = World::currentOrNull()) {
        w->log().log(text);
    } else {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    }
}

void logError(std::string_view text) {
    if (World* w = World::currentOrNull()) {
        w->log().logError(text);
    } else {
        std::fprintf(stderr, "error: %.*s\n", static_cast<int>(text.size()), text.data());
    }
}

} // namespace engine
