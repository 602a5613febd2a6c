#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace glintway::server::test {

// A program run by a test, its output in a log file. The waits end on the
// event itself (the child's exit, a line in a pipe), bounded by a limit:
// never a sleep. The destructor kills what is still running.
class ChildProcess {
public:
    // Runs argv[0] (looked up in PATH) with its standard output and error
    // appended to `log`; in a process group of its own when `group`.
    ChildProcess(std::vector<std::string> argv, const std::string& log, bool group = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void signal(int sig) const;
    // The exit code, or 128 + signal; none if it did not end within `limit`.
    [[nodiscard]] std::optional<int> wait(std::chrono::milliseconds limit);
    [[nodiscard]] bool running() const { return pid_ > 0; }
    [[nodiscard]] int pid() const { return pid_; }

    // A named pipe for a child to write a line to (a --port-file): made now,
    // opened for reading before the child starts.
    class Fifo {
    public:
        explicit Fifo(std::string path);
        ~Fifo();
        Fifo(const Fifo&) = delete;
        Fifo& operator=(const Fifo&) = delete;
        [[nodiscard]] const std::string& path() const { return path_; }
        // The first line written, or none if `child` ended or `limit` passed first.
        [[nodiscard]] std::optional<std::string> line(ChildProcess& child, std::chrono::milliseconds limit);

    private:
        std::string path_;
        int fd_ = -1;
    };

private:
    int pid_ = -1;
    int pidfd_ = -1;
    bool group_ = false;
};

} // namespace glintway::server::test
