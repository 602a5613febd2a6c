#pragma once

// A real glintway-server (SQLite in a folder of its own) as a child process
// on a loopback port, for the game's leaderboard tests. It can stop and come
// back on the same port with the same database (the game offline, then
// online again), or on a new database (the server forgot every player).

#include "tests/server/ServerProcess.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace glintway::test {

class LocalServer {
public:
    // `options`: more server options. Sign-ups and addresses are not rate
    // limited unless asked: a test makes many players from one address.
    explicit LocalServer(std::vector<std::string> options = {}) : options_(std::move(options)) {
        std::string templ = (std::filesystem::temp_directory_path() / "glintway-lb-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) {
            throw std::runtime_error("no temporary folder");
        }
        dir_ = templ;
    }
    ~LocalServer() {
        kill();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Starts it on `port` (0: a free one) and waits until it listens.
    void start(int port = 0) {
        kill();
        std::vector<std::string> args = {"--db",           dir_ + "/" + database_ + ".db",
                                         "--rate-signup",  "0",
                                         "--rate-address", "0",
                                         "--rate-token",   "0"};
        args.insert(args.end(), options_.begin(), options_.end());
        process_ =
            std::make_unique<server::test::ServerProcess>(std::move(args), std::chrono::seconds(30), port);
        port_ = process_->port();
    }

    // SIGTERM and wait: requests in flight get their answers.
    void stop() {
        if (process_) {
            process_->signal(SIGTERM);
            (void)process_->wait(std::chrono::seconds(60));
            process_.reset(); // killed if it did not end
        }
    }
    void kill() { process_.reset(); }
    // The next start uses a database of its own: every player is forgotten.
    void forgetEverything() { database_ += "x"; }

    [[nodiscard]] bool running() const { return process_ != nullptr; }
    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // A loopback port nothing listens on (it was free a moment ago).
    [[nodiscard]] static int freePort() {
        httplib::Server probe;
        const int port = probe.bind_to_any_port("127.0.0.1");
        return port;
    }

    // The server's own answer, read past the game's client.
    [[nodiscard]] nlohmann::json get(const std::string& path) const {
        httplib::Client c("127.0.0.1", port_);
        c.set_read_timeout(10, 0);
        const auto r = c.Get(path);
        if (!r) {
            throw std::runtime_error("no answer from the server to " + path);
        }
        return nlohmann::json::parse(r->body);
    }
    // A counter of /metrics: `name{labels}`, 0 when absent.
    [[nodiscard]] double metric(const std::string& nameAndLabels) const {
        httplib::Client c("127.0.0.1", port_);
        const auto r = c.Get("/metrics");
        if (!r) {
            throw std::runtime_error("no answer from the server's metrics");
        }
        std::istringstream lines(r->body);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with(nameAndLabels + " ")) {
                return std::stod(line.substr(nameAndLabels.size() + 1));
            }
        }
        return 0.0;
    }

private:
    std::vector<std::string> options_;
    std::string dir_;
    std::string database_ = "leaderboard";
    std::unique_ptr<server::test::ServerProcess> process_;
    int port_ = 0;
};

} // namespace glintway::test
