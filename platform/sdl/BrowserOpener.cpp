#include "platform/sdl/BrowserOpener.hpp"

// The browser has no processes to start: SdlPlatform opens a tab there.
#ifndef __EMSCRIPTEN__

#include "engine/Application.hpp"
#include "engine/Log.hpp"

#include <fmt/format.h>

#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ; // POSIX has no header declare it

namespace engine {

namespace {

// What an opener's end says, for the log; empty when a browser took it.
std::string failure(const std::string& program, int status) {
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        return code == 0 ? std::string()
                         : fmt::format("opening an address: {} ended with exit status {}; no browser took it",
                                       program, code);
    }
    if (WIFSIGNALED(status)) {
        return fmt::format("opening an address: {} was ended by signal {}", program, WTERMSIG(status));
    }
    return fmt::format("opening an address: {} ended oddly (status {})", program, status);
}

} // namespace

BrowserOpener::BrowserOpener(std::string program) : program_(std::move(program)) {}

BrowserOpener::~BrowserOpener() {
    // An opener whose browser took the address ends within a moment; one
    // that has not by then (a browser it waits for) is reaped by a thread
    // of its own, so that none is left a zombie and closing never hangs.
    const auto until = std::chrono::steady_clock::now() + kShutdownWait;
    while (!children_.empty()) {
        Log quiet;
        (void)finished(quiet);
        if (children_.empty() || std::chrono::steady_clock::now() >= until) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (children_.empty()) {
        return;
    }
    std::vector<pid_t> pids;
    pids.reserve(children_.size());
    for (const Child& c : children_) {
        pids.push_back(c.pid);
    }
    std::thread([pids = std::move(pids)] {
        for (const pid_t pid : pids) {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }).detach();
}

UrlHandoff BrowserOpener::open(const std::string& url, Log& log) {
    if (!Application::isAllowedUrl(url)) {
        log.logError("opening an address: refused, only https addresses are opened");
        return UrlHandoff::failed;
    }
    // The child starts with no signal blocked and SIGPIPE as the system has
    // it, whatever the game set for itself.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string program = program_;
    std::string address = url;
    const std::array<char*, 3> argv{program.data(), address.data(), nullptr};
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, program_.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        log.logError(
            fmt::format("opening an address: {} cannot be started: {}", program_, std::strerror(error)));
        return UrlHandoff::failed;
    }
    children_.push_back({pid, url, std::chrono::steady_clock::now()});
    return UrlHandoff::started;
}

std::vector<UrlResult> BrowserOpener::finished(Log& log, std::chrono::steady_clock::time_point now) {
    std::vector<UrlResult> ended;
    for (auto it = children_.begin(); it != children_.end();) {
        int status = 0;
        const pid_t got = ::waitpid(it->pid, &status, WNOHANG);
        if (got == 0 || (got < 0 && errno == EINTR)) {
            // Still at work: xdg-open waits for a browser it had to start.
            if (!it->told && now - it->started >= kTakenAfter) {
                it->told = true;
                ended.push_back({it->url, true});
            }
            ++it;
            continue;
        }
        if (it->told) {
            it = children_.erase(it);
            continue;
        }
        bool opened = false;
        if (got == it->pid) {
            const std::string why = failure(program_, status);
            opened = why.empty();
            if (!opened) {
                log.logError(why);
            }
        } else {
            // Reaped elsewhere (SIGCHLD ignored): what it said is lost.
            log.logError(fmt::format("opening an address: what became of {} cannot be told: {}", program_,
                                     std::strerror(errno)));
        }
        ended.push_back({std::move(it->url), opened});
        it = children_.erase(it);
    }
    return ended;
}

} // namespace engine

#endif
