#pragma once

#include "server/ApiError.hpp"
#include "server/DailySeed.hpp"
#include "server/Metrics.hpp"
#include "server/RateLimiter.hpp"
#include "server/RunTrust.hpp" // run tickets, review (RunTrust)
#include "server/ServerOptions.hpp"
#include "server/Store.hpp"
#include "server/VerifierPool.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace glintway::server {

// The HTTP + JSON API under /v1, mounted on a cpp-httplib server (server/README.md
// lists every endpoint, reply and reason). It holds no state of its own
// beyond the rate limits: players and runs are in the store, so several
// processes on one PostgreSQL database answer alike.
class Api {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    Api(Store& store, VerifierPool& verifier, Metrics& metrics, const DailySeed& daily,
        const ServerOptions& options);

    // Routes, CORS, rate limits, error replies and metrics on `server`.
    void mount(httplib::Server& server);

    // The clock of the daily boards, the tickets and the real-time bound (tests move it).
    void setClock(Clock clock) { clock_ = std::move(clock); }

    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        std::vector<std::pair<std::string, std::string>> headers;
    };

private:
    using Handler = Reply (Api::*)(const httplib::Request&);
    void route(httplib::Server& server, const char* method, const char* pattern, const char* label,
               Handler handler);
    void send(const Reply& reply, httplib::Response& res) const;
    [[nodiscard]] Reply refusal(const ApiError& error);

    [[nodiscard]] std::string clientAddress(const httplib::Request& req) const;
    // The player of the request's bearer token (401 otherwise), its write bucket spent.
    [[nodiscard]] Store::Player authenticate(const httplib::Request& req);
    void spend(RateLimiter& limiter, const std::string& key);

    Reply createPlayer(const httplib::Request& req);
    Reply me(const httplib::Request& req);
    Reply renamePlayer(const httplib::Request& req);
    Reply submitRun(const httplib::Request& req);
    Reply tickets(const httplib::Request& req); // run tickets (RunTrust)
    Reply board(const httplib::Request& req);
    Reply around(const httplib::Request& req);
    Reply daily(const httplib::Request& req);
    Reply run(const httplib::Request& req);
    Reply health(const httplib::Request& req);
    Reply metrics(const httplib::Request& req);

    Store& store_;
    Metrics& metrics_;
    const DailySeed& daily_;
    const ServerOptions& options_;
    RateLimiter perAddress_;
    RateLimiter perToken_;
    RateLimiter signups_;
    Clock clock_;
    RunTrust trust_; // run tickets, review (RunTrust)
};

} // namespace glintway::server
