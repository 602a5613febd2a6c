#pragma once

#include "ChildProcess.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace glintway::server::test {

// The glintway-server executable as a child process on a free loopback port
// (--port 0 --port-file, the port read from a pipe the moment it is
// written), its output in a log file. The destructor kills what is still
// running.
class ServerProcess {
public:
    // On `port` (0: a free one). Throws std::runtime_error with the log when
    // it does not come up in time.
    explicit ServerProcess(std::vector<std::string> args,
                           std::chrono::seconds startLimit = std::chrono::seconds(30), int port = 0);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    [[nodiscard]] int port() const { return port_; }
    void signal(int sig) const;
    // The exit code, or 128 + signal; none if it did not end within `limit`.
    [[nodiscard]] std::optional<int> wait(std::chrono::seconds limit);
    [[nodiscard]] std::string log() const;

    [[nodiscard]] static std::string binary();

private:
    std::string dir_;
    std::unique_ptr<ChildProcess> child_;
    int port_ = 0;
};

} // namespace glintway::server::test
