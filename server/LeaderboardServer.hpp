#pragma once

#include "server/Api.hpp"
#include "server/DailySeed.hpp"
#include "server/Metrics.hpp"
#include "server/ServerOptions.hpp"
#include "server/Store.hpp"
#include "server/VerifierPool.hpp"

#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace glintway::server {

// One server process: the store, the daily secret, the replay pool and the
// HTTP(S) listener with the API mounted. main() runs one; tests run one on a
// thread. stop() lets the requests in flight finish, then run() returns.
class LeaderboardServer {
public:
    // Opens the store (applying migrations) and everything else; throws
    // std::runtime_error (Store::Error among them) when it cannot.
    LeaderboardServer(ServerOptions options, VerifierPool::Verify verify);
    ~LeaderboardServer();
    LeaderboardServer(const LeaderboardServer&) = delete;
    LeaderboardServer& operator=(const LeaderboardServer&) = delete;

    // Binds the listening socket; returns the port (useful with port 0).
    // Throws std::runtime_error when the address cannot be bound.
    int bind();
    // Serves until stop(); false when the listener failed.
    bool run();
    // Safe from any thread, and before run().
    void stop();

    // "http://host:port" or "https://...".
    [[nodiscard]] std::string url() const;
    [[nodiscard]] Store& store() { return *store_; }
    [[nodiscard]] Api& api() { return *api_; }
    [[nodiscard]] Metrics& metrics() { return metrics_; }
    [[nodiscard]] const DailySeed& daily() const { return *daily_; }
    [[nodiscard]] const ServerOptions& options() const { return options_; }

private:
    ServerOptions options_;
    Metrics metrics_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<DailySeed> daily_;
    std::unique_ptr<VerifierPool> pool_;
    std::unique_ptr<Api> api_;
    std::unique_ptr<httplib::Server> http_;
    int port_ = 0;
};

} // namespace glintway::server
