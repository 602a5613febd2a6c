#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace glintway::reliability {

// The game as another process: started with fork and exec, its standard
// output and error read through pipes (so it never blocks on a full one),
// killed or waited for. Options a child takes before exec: a file-size limit
// (with SIGXFSZ ignored, so writes beyond it fail with EFBIG as on a full
// disk) and, when this process is root, the identity of "nobody" (so file
// permissions hold).
class ChildProcess {
public:
    struct Options {
        std::vector<std::string> args; // args[0] is the program
        std::optional<rlim_t> fileSizeLimit;
        bool asNobody = false;
        // The child's environment: this one's, without `unset`, with `set`.
        std::vector<std::string> unset{};
        std::vector<std::string> set{}; // "NAME=value"
        std::string workingDirectory{}; // empty: this one's
    };

    struct Status {
        bool exited = false; // ended by itself (code), else by a signal
        int code = -1;
        int signal = 0;
    };

    explicit ChildProcess(const Options& options) {
        std::vector<char*> argv;
        for (const std::string& a : options.args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        // Made before fork: the child only execs it.
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            const std::string name = entry.substr(0, entry.find('='));
            bool drop = false;
            for (const std::string& u : options.unset) {
                drop = drop || u == name;
            }
            for (const std::string& s : options.set) {
                drop = drop || s.substr(0, s.find('=')) == name;
            }
            if (!drop) {
                environment.push_back(entry);
            }
        }
        environment.insert(environment.end(), options.set.begin(), options.set.end());
        std::vector<char*> envp;
        for (const std::string& e : environment) {
            envp.push_back(const_cast<char*>(e.c_str()));
        }
        envp.push_back(nullptr);
        uid_t uid = 0;
        gid_t gid = 0;
        const bool drop = options.asNobody && ::geteuid() == 0;
        if (drop) {
            const passwd* nobody = ::getpwnam("nobody");
            if (nobody == nullptr) {
                throw std::runtime_error("no user \"nobody\" to run the game as");
            }
            uid = nobody->pw_uid;
            gid = nobody->pw_gid;
        }
        int out[2];
        int err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = ::fork();
        if (pid_ < 0) {
            throw std::runtime_error("fork failed");
        }
        if (pid_ == 0) {
            // The child: only calls that are safe after fork.
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            if (options.fileSizeLimit) {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) {
                ::_exit(126);
            }
            if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) {
                ::_exit(125);
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        fds_ = {out[0], err[0]};
    }

    ~ChildProcess() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            waitFor(std::chrono::seconds(10));
        }
        for (int& fd : fds_) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads what the child writes for `duration` (or until it ends).
    void pump(std::chrono::microseconds duration) {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (openPipes() > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() < 0) {
                return;
            }
            readSome(static_cast<int>(left.count()));
        }
    }

    // Reads until a line starting with `prefix` has come, the child ends or
    // `timeout` passes; true when the line came.
    bool pumpUntilLine(const std::string& prefix, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!hasLine(prefix)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() < 0 || openPipes() == 0) {
                return hasLine(prefix);
            }
            readSome(static_cast<int>(std::min<long long>(left.count(), 50)));
        }
        return true;
    }

    void kill(int signal = SIGKILL) { ::kill(pid_, signal); }
    [[nodiscard]] pid_t pid() const { return pid_; }

    // Reads the rest of the output and reaps the child; nothing when it is
    // still running after `timeout` (it is killed then).
    std::optional<Status> waitFor(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (openPipes() > 0 && std::chrono::steady_clock::now() < end) {
            readSome(50);
        }
        if (openPipes() > 0) {
            ::kill(pid_, SIGKILL);
        }
        int raw = 0;
        while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
        }
        Status s;
        s.exited = WIFEXITED(raw);
        s.code = s.exited ? WEXITSTATUS(raw) : -1;
        s.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
        status_ = s;
        if (openPipes() > 0) {
            return std::nullopt; // ran past the timeout
        }
        return s;
    }

    [[nodiscard]] const std::string& out() const { return text_[0]; }
    [[nodiscard]] const std::string& err() const { return text_[1]; }

    // The complete lines of standard output that start with `prefix`.
    [[nodiscard]] std::vector<std::string> lines(const std::string& prefix) const {
        std::vector<std::string> found;
        std::size_t start = 0;
        for (std::size_t nl = out().find('\n'); nl != std::string::npos; nl = out().find('\n', start)) {
            std::string line = out().substr(start, nl - start);
            if (line.rfind(prefix, 0) == 0) {
                found.push_back(std::move(line));
            }
            start = nl + 1;
        }
        return found;
    }

private:
    [[nodiscard]] bool hasLine(const std::string& prefix) const { return !lines(prefix).empty(); }

    [[nodiscard]] int openPipes() const {
        int n = 0;
        for (int fd : fds_) {
            n += fd >= 0 ? 1 : 0;
        }
        return n;
    }

    void readSome(int timeoutMs) {
        std::array<pollfd, 2> polls{};
        for (std::size_t i = 0; i < 2; ++i) {
            polls[i] = {fds_[i], POLLIN, 0};
        }
        if (::poll(polls.data(), polls.size(), timeoutMs) <= 0) {
            return;
        }
        std::array<char, 65536> buffer{};
        for (std::size_t i = 0; i < 2; ++i) {
            if (fds_[i] < 0 || (polls[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            const ssize_t got = ::read(fds_[i], buffer.data(), buffer.size());
            if (got > 0) {
                text_[i].append(buffer.data(), static_cast<std::size_t>(got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                ::close(fds_[i]);
                fds_[i] = -1;
            }
        }
    }

    pid_t pid_ = -1;
    std::array<int, 2> fds_{-1, -1};
    std::array<std::string, 2> text_;
    std::optional<Status> status_;
};

} // namespace glintway::reliability
