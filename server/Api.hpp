#pragma once

#include "server/AccessLog.hpp"
#include "server/ApiError.hpp"
#include "server/Health.hpp"
#include "server/HttpServer.hpp"
#include "server/Leaderboard.hpp"
#include "server/Metrics.hpp"
#include "server/PageCache.hpp"
#include "server/ServerOptions.hpp"
#include "server/SharedBuckets.hpp"
#include "server/VerifierPool.hpp"
#include "server/WebRoot.hpp"
#include "server/WorkQueue.hpp"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace glintway::server {

// The HTTP + JSON API under /v1 (server/README.md lists every endpoint,
// reply and reason): a thin face over the Leaderboard core. It reads the
// request, authenticates the bearer token, spends the rate limits, calls the
// core on a store worker and writes its Result as JSON; nothing else.
//
// A board page answered a moment ago is answered again from memory on the
// I/O thread (PageCache), its address's limit spent there when this process
// holds a lease of it.
//
// Ahead of all other work, on the I/O thread itself and never limited:
// /livez, /readyz (and /healthz, its old name) from the last health probe,
// /metrics, CORS preflights, unknown routes, and the shedding of runs the
// replay workers have no room for (503 with Retry-After before the body is
// even looked at).
//
// With a web root (--web-root), GET and HEAD of /watch/RUN_ID answer the
// page, and of the page's own files those files, from memory on the I/O
// thread too, under each address's rate of requests (a bucket of their own,
// so that loading the page never takes the API's).
class Api final : public HttpHandler {
public:
    using Clock = Leaderboard::Clock;

    Api(Leaderboard& core, SharedBuckets& buckets, WorkQueue& storeWork, const VerifierPool& verifier,
        const Health& health, Metrics& metrics, AccessLog& accessLog, PageCache& pages,
        const ServerOptions& options, std::string storeKind, const WebRoot* web = nullptr);

    [[nodiscard]] std::optional<HttpResponse> onHead(HttpRequest& head) override;
    void handle(std::shared_ptr<HttpRequest> request, Respond respond) override;
    [[nodiscard]] HttpResponse refusal(int status, const char* reason, std::string message) override;
    void answered(const HttpRequest& request, const HttpResponse& response, std::size_t bytes) override;

    // An ApiError as its reply (counted by reason).
    [[nodiscard]] HttpResponse refusal(const ApiError& error);

    // The core's clock: the daily boards, the tickets and the real-time
    // bound (tests move it; set it before requests come).
    void setClock(Clock clock) { core_.setClock(std::move(clock)); }

    struct Route;

private:
    [[nodiscard]] std::string clientAddress(const HttpRequest& request) const;
    // The work of a request, on a store worker.
    void serve(const HttpRequest& request, const Route& route, const Respond& respond);
    // The request's player from its bearer token, with the player's write bucket spent.
    [[nodiscard]] Result<Store::Player, ApiError> authenticate(const HttpRequest& request);
    [[nodiscard]] Result<void, ApiError> spend(const std::string& key, const RateLimiter::Rule& rule);
    [[nodiscard]] std::optional<HttpResponse> probe(const Route& route) const;
    // A file of the web root as its reply.
    [[nodiscard]] HttpResponse webFile(const HttpRequest& request, const Route& route) const;
    // An accepted (200) or held (202) run as its reply.
    [[nodiscard]] HttpResponse accepted(const Leaderboard::Accepted& a, const std::string& player);
    // Addresses told to wait (a shed run): how long this one still should.
    [[nodiscard]] std::optional<std::chrono::milliseconds>
    shedUntil(const std::string& address, std::chrono::steady_clock::time_point now);
    void shed(const std::string& address, std::chrono::steady_clock::time_point until);
    static constexpr std::size_t kShedAddresses = 100000;

    Leaderboard& core_;
    SharedBuckets& buckets_;
    WorkQueue& storeWork_;
    const VerifierPool& verifier_;
    const Health& health_;
    Metrics& metrics_;
    AccessLog& accessLog_;
    PageCache& pages_;
    const ServerOptions& options_;
    std::string storeKind_;
    const WebRoot* web_;
    std::mutex shedMutex_;
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> shed_;
};

} // namespace glintway::server
