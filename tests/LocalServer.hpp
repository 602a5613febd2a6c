#pragma once

// A real glintway-server (SQLite in a folder of its own) as a child process
// on a loopback port, for the game's leaderboard tests. It can stop and come
// back on the same port with the same database (the game offline, then
// online again), or on a new database (the server forgot every player).

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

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
        const std::string portFile = dir_ + "/port";
        std::error_code ec;
        std::filesystem::remove(portFile, ec);
        std::vector<std::string> args = {GLINTWAY_SERVER_BINARY,
                                         "--db",
                                         dir_ + "/" + database_ + ".db",
                                         "--rate-signup",
                                         "0",
                                         "--rate-address",
                                         "0",
                                         "--rate-token",
                                         "0"};
        args.insert(args.end(), options_.begin(), options_.end());
        args.insert(args.end(),
                    {"--host", "127.0.0.1", "--port", std::to_string(port), "--port-file", portFile});
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string logFile = dir_ + "/log";
        posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = -1;
            throw std::runtime_error(std::string("cannot start ") + GLINTWAY_SERVER_BINARY);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(portFile);
            int bound = 0;
            if (in >> bound && bound > 0) {
                port_ = bound;
                return;
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("glintway-server ended at start:\n" + log());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        throw std::runtime_error("glintway-server did not listen in time:\n" + log());
    }

    // SIGTERM and wait: requests in flight get their answers.
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }
    // The next start uses a database of its own: every player is forgotten.
    void forgetEverything() { database_ += "x"; }

    [[nodiscard]] bool running() const { return pid_ > 0; }
    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    [[nodiscard]] std::string log() const {
        std::ifstream in(dir_ + "/log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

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
    int pid_ = -1;
    int port_ = 0;
};

} // namespace glintway::test
