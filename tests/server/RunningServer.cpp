/*
 * Runs a LeaderboardServer inside the test process, on a thread of its own, with helpers for
 * talking to it. The constructor settles the store, binds the port and only then starts the
 * thread, so port() and client() can be used as soon as it returns. Tearing down goes the other
 * way: stop, join, free the server, delete the folder.
 */
#include "RunningServer.hpp"

#include "contract/BoardName.hpp"
#include "server/ServerLog.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace glintway::server::test {

RunningServer::RunningServer(ServerOptions options, VerifierPool::Verify verify, Leaderboard::Clock clock) {
    ServerLog::setQuiet(true);
    // A db path equal to the default counts as not given, so a test never opens leaderboard.db in
    // the working directory.
    if (!options.postgres && options.db == ServerOptions{}.db) {
        std::string templ = (std::filesystem::temp_directory_path() / "glintway-server-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in templ.
        if (::mkdtemp(templ.data()) == nullptr) {
            throw std::runtime_error("no temporary folder");
        }
        dir_ = templ;
        dbFile_ = (dir_ / "leaderboard.db").string();
        options.db = dbFile_;
    } else if (!options.postgres) {
        dbFile_ = options.db;
    }
    server_ = std::make_unique<LeaderboardServer>(options, std::move(verify), std::move(clock));
    port_ = server_->bind();
    thread_ = std::thread([this] { server_->run(); });
}

RunningServer::~RunningServer() {
    // The thread uses server_, so it has to end before the server is freed, and the server goes
    // before the folder that holds its database.
    stop();
    server_.reset();
    if (!dir_.empty()) {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing out of the destructor.
        std::filesystem::remove_all(dir_, ec);
    }
}

void RunningServer::stop() {
    // Once joined, the thread is no longer joinable, so the destructor's call after an explicit
    // stop() does nothing.
    if (thread_.joinable()) {
        server_->stop(); // noticed even before run() starts
        thread_.join();
    }
}

httplib::Client RunningServer::client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_connection_timeout(5);
    c.set_read_timeout(30);
    return c;
}

ServerOptions RunningServer::testOptions() {
    ServerOptions o;
    o.host = "127.0.0.1";
    o.port = 0;
    o.ioThreads = 2;
    o.accessLog.clear();
    o.verifyWorkers = 2;
    o.dbConnections = 4;
    o.perAddress = {0.0, 1.0};
    o.perToken = {0.0, 1.0};
    o.signups = {0.0, 1.0};
    return o;
}

VerifierPool::Verify noReplayExpected() {
    return [](const RunRecord&, const RunVerifier::Limits&) {
        // Marks the test failed without throwing, and the caller still gets a result.
        ADD_FAILURE() << "a request that should have been refused reached the replay";
        return RunVerifier::Result{};
    };
}

nlohmann::json makePlayer(httplib::Client& client, const std::string& name) {
    const auto res = client.Post("/v1/players", nlohmann::json{{"name", name}}.dump(), "application/json");
    // res is empty when no answer came, so it is tested before its status is read.
    if (!res || res->status != 201) {
        throw std::runtime_error("could not make a player: " + (res ? res->body : std::string("no answer")));
    }
    return nlohmann::json::parse(res->body);
}

httplib::Headers bearer(const std::string& token) {
    return {{"Authorization", "Bearer " + token}};
}

std::chrono::system_clock::time_point fixedDay() {
    // A Wednesday at noon, UTC: far from midnight and from the week's end.
    return BoardName::startOf("2027-03-10") + 12h;
}

Leaderboard::Clock fixedClock() {
    return [] {
        return fixedDay();
    };
}

} // namespace glintway::server::test
