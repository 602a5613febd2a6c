/*
 * Builds the leaderboard service from its options and owns its parts. The constructor goes from
 * the bottom up: store, daily seed, verifier pool, HTTP or HTTPS listener, then the Api that is
 * mounted on it. After that bind opens the port, and run serves on it, binding first if nobody
 * has. The parts refer to one another by reference or raw pointer, so the order of building and
 * tearing down matters.
 */
#include "server/LeaderboardServer.hpp"

#include "server/PostgresStore.hpp"
#include "server/SqliteStore.hpp"

#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include <sys/socket.h>

namespace glintway::server {

namespace {

// httplib listens with a backlog of 5: a burst of clients connecting at once
// (a load balancer opening its pool) overflows it and waits a second for the
// SYN to be sent again. Listening again on the bound socket raises it.
template <class Base>
class Listener : public Base {
public:
    using Base::Base;
    // svr_sock_ is a protected member of httplib's server, which is why this is a derived class.
    // The socket must already be bound.
    void widenBacklog() { ::listen(this->svr_sock_, SOMAXCONN); }
};

} // namespace

LeaderboardServer::LeaderboardServer(ServerOptions options, VerifierPool::Verify verify)
    : options_(std::move(options)) {
    if (options_.postgres) {
        store_ = std::make_unique<PostgresStore>(*options_.postgres, options_.dbConnections);
    } else {
        store_ = std::make_unique<SqliteStore>(options_.db, options_.dbConnections);
    }
    // A new secret is drawn on every start and offered to the store; the one the store returns is
    // used.
    daily_ = std::make_unique<DailySeed>(store_->secret(DailySeed::kSecretName, DailySeed::newSecret()));

    // hardware_concurrency may return 0 when the count is unknown, so at least one worker is kept.
    const std::size_t workers = options_.verifyWorkers > 0
                                    ? options_.verifyWorkers
                                    : std::max(1u, std::thread::hardware_concurrency());
    // An unset queue length follows the workers: 8 workers give 32 places.
    const std::size_t queue = options_.verifyQueue > 0 ? options_.verifyQueue : 4 * workers;
    RunVerifier::Limits limits;
    limits.maxSteps = RunRecord::kMaxSteps;
    limits.maxCpuSeconds = options_.verifyCpuSeconds;
    pool_ = std::make_unique<VerifierPool>(std::move(verify), workers, queue, limits);
    // These gauges keep a raw pointer to the pool, so they may be read only while pool_ is alive.
    metrics_.gauge("glintway_verify_waiting", "Runs waiting for a replay worker.",
                   [pool = pool_.get()] { return static_cast<double>(pool->waiting()); });
    metrics_.gauge("glintway_verify_busy", "Replay workers at work.",
                   [pool = pool_.get()] { return static_cast<double>(pool->busy()); });
    metrics_.gauge("glintway_verify_workers", "Replay workers.",
                   [pool = pool_.get()] { return static_cast<double>(pool->workers()); });

    // A certificate needs its key: key is dereferenced here without a test of its own.
    if (options_.cert) {
        auto tls =
            std::make_unique<Listener<httplib::SSLServer>>(options_.cert->c_str(), options_.key->c_str());
        if (!tls->is_valid()) {
            throw std::runtime_error(fmt::format("cannot serve HTTPS with the certificate {} and the key {}",
                                                 *options_.cert, *options_.key));
        }
        http_ = std::move(tls);
    } else {
        http_ = std::make_unique<Listener<httplib::Server>>();
    }
    const std::size_t threads = options_.httpThreads;
    // httplib calls this when it starts listening and takes ownership of the queue it returns. The
    // thread count is captured by value.
    http_->new_task_queue = [threads] {
        return new httplib::ThreadPool(threads);
    };
    http_->set_read_timeout(options_.readTimeoutSeconds, 0);
    http_->set_write_timeout(options_.writeTimeoutSeconds, 0);
    http_->set_keep_alive_timeout(options_.keepAliveSeconds);
    http_->set_keep_alive_max_count(100);
    http_->set_tcp_nodelay(true);

    // Api stores references to these objects, so it is given the member options_, not the
    // constructor's moved-from parameter.
    api_ = std::make_unique<Api>(*store_, *pool_, metrics_, *daily_, options_);
    api_->mount(*http_);
}

LeaderboardServer::~LeaderboardServer() {
    stop();
    // The listener first (no request may reach the pool), then the pool.
    http_.reset();
    // Api holds a reference to the pool, so it goes before the pool does.
    api_.reset();
    pool_.reset();
}

int LeaderboardServer::bind() {
    // Port 0 lets the system choose a free port; port_ then holds the real one. Both branches give
    // -1 on failure, which the test below turns into an exception.
    if (options_.port == 0) {
        port_ = http_->bind_to_any_port(options_.host);
    } else {
        port_ = http_->bind_to_port(options_.host, options_.port) ? options_.port : -1;
    }
    if (port_ <= 0) {
        throw std::runtime_error(fmt::format("cannot listen on {} port {}", options_.host, options_.port));
    }
    // The casts must name the type the constructor created, so this has to branch on the same
    // option as there.
    if (options_.cert) {
        static_cast<Listener<httplib::SSLServer>&>(*http_).widenBacklog();
    } else {
        static_cast<Listener<httplib::Server>&>(*http_).widenBacklog();
    }
    return port_;
}

// Blocks while the server is listening; a stop() from another thread makes it return.
bool LeaderboardServer::run() {
    if (port_ <= 0) {
        bind();
    }
    return http_->listen_after_bind();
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
