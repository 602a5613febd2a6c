/*
 * Starts programs with posix_spawnp and follows them through a pidfd, so that one poll can watch a
 * child's exit and a pipe together under a time limit. Once wait has reaped the child it sets the
 * pid to -1; signal and the destructor then leave that number alone, as the system may give it to
 * another process. A child not yet reaped is killed and reaped by the destructor. A Fifo has to
 * exist before the child that writes to it starts, and reading its line also watches that child's
 * pidfd.
 */
#include "ChildProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace glintway::server::test {

ChildProcess::ChildProcess(std::vector<std::string> argv, const std::string& log, bool group)
    : group_(group) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Must follow the opening of descriptor 1, or errors would go to the parent's output instead
    // of the log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (group) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // 0 makes the child's own pid the group id, which is why the destructor can pass pid_ to
        // killpg.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    std::vector<char*> args;
    for (auto& a : argv) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    const int rc = posix_spawnp(&pid_, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + argv[0]);
    }
    // A descriptor that polls readable when the child ends.
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        // The group kill also reaches processes the child has started itself.
        if (group_) {
            ::killpg(pid_, SIGKILL);
        }
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (pidfd_ >= 0) {
        ::close(pidfd_);
    }
}

void ChildProcess::signal(int sig) const {
    if (pid_ > 0) {
        ::kill(pid_, sig);
    }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0) {
        return std::nullopt;
    }
    pollfd p{pidfd_, POLLIN, 0};
    // On a timeout the child stays unreaped and keeps its pid, so the caller can signal it and
    // wait again.
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) {
        return std::nullopt;
    }
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) {
        return std::nullopt;
    }
    pid_ = -1;
    // A child ended by SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ChildProcess::Fifo::Fifo(std::string path) : path_(std::move(path)) {
    ::unlink(path_.c_str());
    if (::mkfifo(path_.c_str(), 0644) != 0) {
        throw std::runtime_error("cannot make the pipe " + path_);
    }
    // Open now, without waiting for a writer: the child opens it later.
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        throw std::runtime_error("cannot open the pipe " + path_);
    }
}

ChildProcess::Fifo::~Fifo() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    ::unlink(path_.c_str());
}

std::optional<std::string> ChildProcess::Fifo::line(ChildProcess& child, std::chrono::milliseconds limit) {
    // Fixed once, so a line arriving in pieces cannot stretch the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string text;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        // The pipe (a line, or its writer closing) or the child's exit, whichever comes.
        pollfd p[2] = {{fd_, POLLIN, 0}, {child.pidfd_, POLLIN, 0}};
        if (::poll(p, 2, static_cast<int>(left.count())) <= 0) {
            // A timeout or an interrupted poll goes round again, and the check at the top decides
            // whether time is up.
            continue;
        }
        // The pipe is looked at before the exit, so a line written just before the child ended is
        // still returned.
        if ((p[0].revents & POLLIN) != 0) {
            char buf[256];
            const auto n = ::read(fd_, buf, sizeof buf);
            if (n > 0) {
                text.append(buf, static_cast<std::size_t>(n));
                if (const auto nl = text.find('\n'); nl != std::string::npos) {
                    return text.substr(0, nl);
                }
                continue;
            }
        }
        if ((p[1].revents & POLLIN) != 0) {
            return std::nullopt; // it ended without writing
        }
        if ((p[0].revents & POLLHUP) != 0 && !text.empty()) {
            return text;
        }
    }
}

} // namespace glintway::server::test
