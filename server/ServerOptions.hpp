#pragma once

#include "server/RateLimiter.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace glintway::server {

// How a glintway-server process runs: its command line (`--help` lists it).
class ServerOptions {
public:
    // SQLite file (the default store) or a PostgreSQL URL.
    std::string db = "leaderboard.db";
    std::optional<std::string> postgres;
    std::size_t dbConnections = 8;

    std::string host = "127.0.0.1";
    int port = 8390; // 0: any free port
    // Written with the bound port once the server listens (for port 0).
    std::optional<std::string> portFile;

    // HTTPS on the server itself; without them it serves HTTP (for a TLS
    // reverse proxy in front, or loopback use).
    std::optional<std::string> cert;
    std::optional<std::string> key;

    // Origins whose pages may call the API from a browser.
    std::vector<std::string> corsOrigins;
    // Take the client's address from the last X-Forwarded-For entry (only
    // behind a proxy that sets it).
    bool trustProxy = false;

    std::size_t verifyWorkers = 0; // 0: one per core
    std::size_t verifyQueue = 0;   // 0: 64 per worker
    // A two-hour replay took 1.9 CPU-s on the reference machine (bench/server,
    // ReplayLimitBench): twice that on a core half as fast, and half as much
    // again to spare, is 5.7 s. It takes 0.52 s now; the limit keeps its room.
    double verifyCpuSeconds = 6.0;

    // No longer used (the server is event-driven); kept so old command
    // lines still start. See ioThreads and maxConnections.
    std::size_t httpThreads = 128;
    // The whole head of a request (from its first byte), a reply's write,
    // and the idle time between requests on a connection, in seconds.
    int readTimeoutSeconds = 5;
    int writeTimeoutSeconds = 5;
    int keepAliveSeconds = 5;

    RateLimiter::Rule perAddress{20.0, 100.0};
    RateLimiter::Rule perToken{2.0, 20.0};
    RateLimiter::Rule signups{0.1, 10.0};

    // --- The event-driven face, overload and operations (see server/README.md).
    // The whole body of a request, in seconds (0: three times readTimeoutSeconds).
    int bodyTimeoutSeconds = 0;
    // To produce an answer once a request is in (else 503 busy), in seconds.
    double requestTimeoutSeconds = 30.0;
    std::size_t ioThreads = 0; // 0: a quarter of the cores, 1 to 4
    std::size_t maxConnections = 10000;
    std::size_t maxConnectionsPerAddress = 256;
    // Store work waiting for a database connection before 503 (0: 64 per connection).
    std::size_t dbQueue = 0;
    // A run whose replay would wait longer than this behind the queued ones is refused (503).
    double verifyMaxWaitSeconds = 2.0;
    // One JSON line per request: a file, "-" (standard output) or "" (none).
    std::string accessLog = "-";
    // TLS 1.2 suites (OpenSSL's names); empty: forward-secret AEAD suites only.
    std::string tlsCiphers;
    std::string tlsMinVersion = "1.2";
    // How long a board page may be answered again from memory (0: never).
    double pageCacheSeconds = 1.0;
    // The browser build's page (build-web/site), read at start and served
    // at the root: run links /watch/RUN_ID and the page's files. None: off.
    std::optional<std::string> webRoot;
    // --- end of the event-driven face's options

    // --- Run tickets, review and replay budgets (server/README.md) ---
    // Take runs sent without a ticket (records of version 1, an empty
    // ticket) as servers did before tickets: replayed and ranked, with no
    // ticket, real-time or timing checks. Only for a private server or the
    // tests of clients that fetch no tickets yet; never on a public board.
    bool acceptUnticketed = false;
    // Game versions besides this build's whose runs play by the same rules.
    std::vector<std::string> replayVersions;
    // Runs scoring above these are held for review: "colours", "shapes" or
    // "daily" (every day's board) to a score.
    std::vector<std::pair<std::string, std::int32_t>> scoreCeilings;
    // The share of the replay workers' CPU one address, and one player, may
    // use (token buckets of CPU-seconds); 0 turns the budgets off.
    double replayShare = 0.25;
    // --- end ---

    bool help = false;
    bool version = false;

    // Read as the game reads its command line (a value after a space or '=',
    // a unique start names an option). Throws std::invalid_argument naming
    // the flag at fault.
    [[nodiscard]] static ServerOptions parse(const std::vector<std::string>& args);
    [[nodiscard]] static std::string usage();
    // Every long option parse() knows, for checking usage() against.
    [[nodiscard]] static std::vector<std::string> optionNames();
};

} // namespace glintway::server
