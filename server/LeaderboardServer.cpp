/*
 * Builds the whole server from its options and owns the parts, wiring each one to those made
 * before it. The constructor opens the store, obtains the daily secret, sizes the replay pool and
 * the store workers, and puts the rules, the API and the HTTP server on top. Later parts take
 * references or plain pointers to earlier ones, so the order of construction matters, and the
 * destructor takes the parts down in a chosen order too. After construction, bind() settles the
 * port, run() serves, and stop() passes the request to end on to the HTTP server.
 */
#include "server/LeaderboardServer.hpp"

#include "server/PostgresStore.hpp"
#include "server/ServerLog.hpp"
#include "server/SqliteStore.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace glintway::server {

// Any step here may throw, and then the destructor does not run: the members built so far are
// released by their own destructors. The parameter `options` is moved from at once, so the body
// reads options_ only.
LeaderboardServer::LeaderboardServer(ServerOptions options, VerifierPool::Verify verify,
                                     Leaderboard::Clock clock)
    : options_(std::move(options)) {
    // First: a wrong folder is named before the store is opened.
    if (options_.webRoot) {
        web_ = std::make_unique<WebRoot>(*options_.webRoot);
        ServerLog::info(fmt::format("the page from {}: {} files, {} KiB with their compressed copies",
                                    web_->dir().string(), web_->files(), web_->bytes() / 1024));
    }
    // PostgreSQL settings take precedence: when they are present, options_.db is not used.
    if (options_.postgres) {
        store_ = std::make_unique<PostgresStore>(*options_.postgres, options_.dbConnections);
    } else {
        store_ = std::make_unique<SqliteStore>(options_.db, options_.dbConnections);
    }
    // A new secret is generated on every start and offered to the store, but the seeds are built
    // on the value the store returns, not on the one offered.
    auto secret = store_->secret(DailySeed::kSecretName, DailySeed::newSecret());
    if (!secret) {
        throw Store::Error(fmt::format("the daily secret: {}", secret.error().message));
    }
    daily_ = std::make_unique<DailySeed>(std::move(secret).value());

    // hardware_concurrency() may return 0 when the count is unknown; the floor of 1 keeps at least
    // one replay worker when verifyWorkers is left at 0. With 8 cores and both options at 0 this
    // gives 8 workers and a queue of 512.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers = options_.verifyWorkers > 0 ? options_.verifyWorkers : cores;
    // Bounded above all by the replay CPU it holds (--verify-max-wait); the count only caps memory.
    const std::size_t queue = options_.verifyQueue > 0 ? options_.verifyQueue : 64 * workers;
    RunVerifier::Limits limits;
    limits.maxSteps = RunRecord::kMaxSteps;
    limits.maxCpuSeconds = options_.verifyCpuSeconds;
    pool_ = std::make_unique<VerifierPool>(std::move(verify), workers, queue, limits,
                                           options_.verifyMaxWaitSeconds);
    // One store worker per database connection: a worker never waits for one.
    storeWork_ = std::make_unique<WorkQueue>(
        options_.dbConnections, options_.dbQueue > 0 ? options_.dbQueue : 64 * options_.dbConnections);
    buckets_ = std::make_unique<SharedBuckets>(*store_);
    health_ = std::make_unique<Health>(*store_, *pool_, *storeWork_);
    core_ = std::make_unique<Leaderboard>(*store_, *daily_, *pool_, *storeWork_, metrics_, std::move(clock),
                                          *buckets_, options_);
    accessLog_ = std::make_unique<AccessLog>(options_.accessLog);

    // The gauges capture plain pointers and read the live figure when called; they do not keep the
    // part they read alive.
    metrics_.gauge("glintway_verify_waiting", "Runs waiting for a replay worker.",
                   [pool = pool_.get()] { return static_cast<double>(pool->waiting()); });
    metrics_.gauge("glintway_verify_busy", "Replay workers at work.",
                   [pool = pool_.get()] { return static_cast<double>(pool->busy()); });
    metrics_.gauge("glintway_verify_workers", "Replay workers.",
                   [pool = pool_.get()] { return static_cast<double>(pool->workers()); });
    metrics_.gauge("glintway_verify_queued_cpu_seconds", "Replay CPU seconds waiting, as measured so far.",
                   [pool = pool_.get()] { return pool->load().queuedCpuSeconds; });
    metrics_.gauge("glintway_store_waiting", "Requests waiting for a database connection.",
                   [work = storeWork_.get()] { return static_cast<double>(work->waiting()); });
    metrics_.gauge("glintway_ready", "1 when /readyz says ready.",
                   [health = health_.get()] { return health->state().ready ? 1.0 : 0.0; });

    // The option is in seconds and the cache takes whole milliseconds: 2 becomes 2000, and a
    // fraction of a millisecond is cut off.
    pages_ = std::make_unique<PageCache>(
        std::chrono::milliseconds(static_cast<std::int64_t>(options_.pageCacheSeconds * 1000)), 10000);
    // web_.get() is null when no web root was given.
    api_ = std::make_unique<Api>(*core_, *buckets_, *storeWork_, *pool_, *health_, metrics_, *accessLog_,
                                 *pages_, options_, store_->kind(), web_.get());
    HttpServer::Options http;
    http.host = options_.host;
    http.port = options_.port;
    // A quarter of the cores, kept within 1 to 4: 2 cores give 0, raised to 1; 12 give 3; 32 give
    // 8, lowered to 4.
    http.ioThreads = options_.ioThreads > 0 ? options_.ioThreads : std::clamp<std::size_t>(cores / 4, 1, 4);
    http.maxConnections = options_.maxConnections;
    http.maxPerAddress = options_.maxConnectionsPerAddress;
    http.headerTimeout = std::chrono::seconds(options_.readTimeoutSeconds);
    // Without its own setting the body gets three times the read timeout, so 10 seconds for the
    // headers means 30 for the body.
    http.bodyTimeout = std::chrono::seconds(
        options_.bodyTimeoutSeconds > 0 ? options_.bodyTimeoutSeconds : 3 * options_.readTimeoutSeconds);
    http.idleTimeout = std::chrono::seconds(options_.keepAliveSeconds);
    http.writeTimeout = std::chrono::seconds(options_.writeTimeoutSeconds);
    http.maxBodyBytes = ApiRequest::kMaxBodyBytes;
    http.cert = options_.cert;
    http.key = options_.key;
    http.tlsCiphers = options_.tlsCiphers;
    http.tlsMinVersion = options_.tlsMinVersion;
    http_ = std::make_unique<HttpServer>(http, *api_);
    metrics_.gauge("glintway_http_connections", "Open connections.",
                   [server = http_.get()] { return static_cast<double>(server->connections()); });
}

LeaderboardServer::~LeaderboardServer() {
    stop();
    // The work in flight first: replays, then the decisions and answers they
    // queue for the store workers (answers to connections that are gone are
    // dropped by the face, whose loop is still there to take them).
    health_.reset();
    pool_.reset();
    storeWork_.reset();
    // Users go before what they use: the HTTP server holds a reference to the API, which was given
    // the core and the access log.
    http_.reset();
    api_.reset();
    core_.reset();
    accessLog_.reset();
}

int LeaderboardServer::bind() {
    port_ = http_->bind();
    return port_;
}

// Binds only if bind() has not already yielded a port, so a caller may bind first to learn it.
// Exceptions are logged and become false here, whereas a direct call to bind() lets them through.
bool LeaderboardServer::run() {
    try {
        if (port_ <= 0) {
            bind();
        }
        http_->run();
        return true;
    } catch (const std::exception& e) {
        ServerLog::error(e.what());
        return false;
    }
}

void LeaderboardServer::stop() {
    if (http_) {
        http_->stop();
    }
}

std::string LeaderboardServer::url() const {
    const bool v6 = options_.host.find(':') != std::string::npos;
    return fmt::format("{}://{}{}{}:{}", options_.cert ? "https" : "http", v6 ? "[" : "", options_.host,
                       v6 ? "]" : "", port_);
}

} // namespace glintway::server
