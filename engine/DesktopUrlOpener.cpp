#include "engine/DesktopUrlOpener.hpp"

#include "engine/Application.hpp"
#include "engine/Log.hpp"

#include <fmt/format.h>

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace engine {

namespace {

// Children whose reaper thread could not be started; reaped at a later call.
std::mutex gLeftoverMutex;
std::vector<pid_t> gLeftovers;

void reapLeftovers() {
    std::lock_guard lock(gLeftoverMutex);
    std::erase_if(gLeftovers, [](pid_t pid) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || (r == -1 && errno == ECHILD);
    });
}

void waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
}

} // namespace

bool DesktopUrlOpener::open(const std::string& url, Log& log) {
    reapLeftovers();
    // Also keeps an address that looks like an option away from xdg-open.
    if (!Application::isAllowedUrl(url)) {
        log.logError("xdg-open: address refused");
        return false;
    }

    posix_spawnattr_t attr;
    if (int rc = posix_spawnattr_init(&attr); rc != 0) {
        log.logError(fmt::format("xdg-open: cannot prepare the launch: {}", std::strerror(rc)));
        return false;
    }
    // The child starts with no blocked signals and SIGPIPE at its default,
    // whatever the game's threads have set up.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        log.logError(fmt::format("xdg-open: cannot start it: {}", std::strerror(rc)));
        return false;
    }

    // xdg-open may stay as long as the browser does; a small thread waits for it.
    try {
        std::thread(waitFor, pid).detach();
    } catch (const std::system_error&) {
        std::lock_guard lock(gLeftoverMutex);
        gLeftovers.push_back(pid);
    }
    return true;
}

} // namespace engine
