#pragma once

#include "engine/Platform.hpp"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace engine {

class Log;

// Hands addresses to the desktop's opener (xdg-open, found on PATH) and
// learns whether a browser took each one: the opener is a child started
// without a shell, the address its one argument, and its exit status says
// (0: taken; anything else, or a signal: not). Nothing here waits for a
// child: finished() looks without blocking, and the platform asks once a step.
class BrowserOpener {
public:
    // A moment for openers still at work when the opener is destroyed; any
    // left then are reaped by a thread of their own when they end.
    static constexpr std::chrono::milliseconds kShutdownWait{250};
    // An opener still at work this long has a browser running under it (one
    // that failed ends at once): the address is taken, and the child is only
    // reaped when it ends.
    static constexpr std::chrono::milliseconds kTakenAfter{3000};

    explicit BrowserOpener(std::string program = "xdg-open");
    ~BrowserOpener();
    BrowserOpener(const BrowserOpener&) = delete;
    BrowserOpener& operator=(const BrowserOpener&) = delete;
    BrowserOpener(BrowserOpener&&) = delete;
    BrowserOpener& operator=(BrowserOpener&&) = delete;

    // Starts the opener on `url`: started, or failed (and logged) when the
    // address is not https (none can then pass for an option of the opener)
    // or no opener can be started (none on PATH).
    UrlHandoff open(const std::string& url, Log& log);
    // The openers that have ended since the last call, or have been at work
    // for kTakenAfter by `now` (taken); a failure is logged.
    [[nodiscard]] std::vector<UrlResult>
    finished(Log& log, std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    // Openers still at work.
    [[nodiscard]] std::size_t running() const { return children_.size(); }

private:
    struct Child {
        pid_t pid = 0;
        std::string url;
        std::chrono::steady_clock::time_point started;
        bool told = false; // its outcome is given; only to be reaped
    };

    std::string program_;
    std::vector<Child> children_;
};

} // namespace engine
