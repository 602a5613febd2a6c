#pragma once

#include "server/LeaderboardServer.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace glintway::server::test {

// The day the tests' servers live on (a Wednesday noon, UTC), and a clock
// that stays on it: no test depends on the day it runs.
[[nodiscard]] std::chrono::system_clock::time_point fixedDay();
[[nodiscard]] Leaderboard::Clock fixedClock();

// A LeaderboardServer on a free loopback port, serving on a thread of its
// own from construction to destruction. Without a store location (the
// default --db) it makes a SQLite file in a temporary folder.
class RunningServer {
public:
    // `clock`: the core's calendar (fixedClock() for tests that depend on the day).
    RunningServer(ServerOptions options, VerifierPool::Verify verify,
                  Leaderboard::Clock clock = fixedClock());
    ~RunningServer();

    [[nodiscard]] LeaderboardServer& server() { return *server_; }
    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] const std::string& dbFile() const { return dbFile_; }
    [[nodiscard]] httplib::Client client() const;
    // Ends serving (requests in flight finish) and waits for run() to return.
    void stop();

    // Options for tests: loopback, port 0, no rate limits, small pools.
    [[nodiscard]] static ServerOptions testOptions();

private:
    std::filesystem::path dir_;
    std::string dbFile_;
    std::unique_ptr<LeaderboardServer> server_;
    std::thread thread_;
    int port_ = 0;
};

// A verifier for tests that must never reach a replay.
[[nodiscard]] VerifierPool::Verify noReplayExpected();

// A player made through the API: {player_id, token, name}.
[[nodiscard]] nlohmann::json makePlayer(httplib::Client& client, const std::string& name);
[[nodiscard]] httplib::Headers bearer(const std::string& token);

} // namespace glintway::server::test
