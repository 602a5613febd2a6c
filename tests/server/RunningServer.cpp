#include "RunningServer.hpp"

#include "server/ServerLog.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>

namespace glintway::server::test {

RunningServer::RunningServer(ServerOptions options, VerifierPool::Verify verify) {
    ServerLog::setQuiet(true);
    if (!options.postgres) {
        std::string templ = (std::filesystem::temp_directory_path() / "glintway-server-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) {
            throw std::runtime_error("no temporary folder");
        }
        dir_ = templ;
        dbFile_ = (dir_ / "leaderboard.db").string();
        options.db = dbFile_;
    }
    server_ = std::make_unique<LeaderboardServer>(options, std::move(verify));
    port_ = server_->bind();
    thread_ = std::thread([this] { server_->run(); });
}

RunningServer::~RunningServer() {
    stop();
    server_.reset();
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

void RunningServer::stop() {
    if (thread_.joinable()) {
        // stop() before the listener runs would be missed: wait until it does.
        for (int i = 0; i < 200; ++i) {
            server_->stop();
            if (thread_.joinable()) {
                httplib::Client probe("127.0.0.1", port_);
                probe.set_connection_timeout(0, 100000);
                if (!probe.Get("/healthz")) {
                    break;
                }
            }
        }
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
    o.httpThreads = 16;
    o.verifyWorkers = 2;
    o.dbConnections = 4;
    o.perAddress = {0.0, 1.0};
    o.perToken = {0.0, 1.0};
    o.signups = {0.0, 1.0};
    return o;
}

VerifierPool::Verify noReplayExpected() {
    return [](const RunRecord&, const RunVerifier::Limits&) {
        ADD_FAILURE() << "a request that should have been refused reached the replay";
        return RunVerifier::Result{};
    };
}

nlohmann::json makePlayer(httplib::Client& client, const std::string& name) {
    const auto res = client.Post("/v1/players", nlohmann::json{{"name", name}}.dump(), "application/json");
    if (!res || res->status != 201) {
        throw std::runtime_error("could not make a player: " + (res ? res->body : std::string("no answer")));
    }
    return nlohmann::json::parse(res->body);
}

httplib::Headers bearer(const std::string& token) {
    return {{"Authorization", "Bearer " + token}};
}

} // namespace glintway::server::test
