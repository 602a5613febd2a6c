#pragma once

#include "server/AccessLog.hpp"
#include "server/Api.hpp"
#include "server/DailySeed.hpp"
#include "server/Health.hpp"
#include "server/HttpServer.hpp"
#include "server/Leaderboard.hpp"
#include "server/Metrics.hpp"
#include "server/PageCache.hpp"
#include "server/ServerOptions.hpp"
#include "server/SharedBuckets.hpp"
#include "server/Store.hpp"
#include "server/VerifierPool.hpp"
#include "server/WebRoot.hpp"
#include "server/WorkQueue.hpp"

#include <memory>
#include <string>

namespace glintway::server {

// One server process: the store, the daily secret, the replay pool, the
// store workers, the health probe, the leaderboard core and the HTTP(S)
// face in front of it, and the browser build's page when it is given one.
// main() runs one; tests run one on a thread. stop() lets the requests in
// flight finish, then run() returns.
class LeaderboardServer {
public:
    // Opens the store (applying migrations) and everything else; throws
    // std::runtime_error (Store::Error among them) when it cannot. `clock`:
    // the core's calendar (tests set the day); none for the system's.
    LeaderboardServer(ServerOptions options, VerifierPool::Verify verify, Leaderboard::Clock clock = {});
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
    [[nodiscard]] Leaderboard& core() { return *core_; }
    [[nodiscard]] Api& api() { return *api_; }
    [[nodiscard]] Health& health() { return *health_; }
    [[nodiscard]] VerifierPool& verifier() { return *pool_; }
    [[nodiscard]] SharedBuckets& buckets() { return *buckets_; }
    [[nodiscard]] HttpServer& http() { return *http_; }
    [[nodiscard]] Metrics& metrics() { return metrics_; }
    [[nodiscard]] const DailySeed& daily() const { return *daily_; }
    [[nodiscard]] const ServerOptions& options() const { return options_; }
    // The page served at the root (--web-root), or none.
    [[nodiscard]] const WebRoot* web() const { return web_.get(); }

private:
    ServerOptions options_;
    Metrics metrics_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<DailySeed> daily_;
    std::unique_ptr<VerifierPool> pool_;
    std::unique_ptr<WorkQueue> storeWork_;
    std::unique_ptr<SharedBuckets> buckets_;
    std::unique_ptr<Health> health_;
    std::unique_ptr<Leaderboard> core_;
    std::unique_ptr<AccessLog> accessLog_;
    std::unique_ptr<PageCache> pages_;
    std::unique_ptr<WebRoot> web_;
    std::unique_ptr<Api> api_;
    std::unique_ptr<HttpServer> http_;
    int port_ = 0;
};

} // namespace glintway::server
