#include "server/ServerOptions.hpp"

#include <fmt/format.h>

#include <charconv>
#include <stdexcept>

namespace glintway::server {

namespace {

long long wholeNumber(const std::string& flag, const std::string& text, long long min, long long max) {
    long long v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || v < min || v > max) {
        throw std::invalid_argument(
            fmt::format("{} takes a whole number from {} to {}, not '{}'", flag, min, max, text));
    }
    return v;
}

double number(const std::string& flag, const std::string& text, double min, double max) {
    std::size_t used = 0;
    double v = 0;
    try {
        v = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (text.empty() || used != text.size() || !(v >= min && v <= max)) {
        throw std::invalid_argument(
            fmt::format("{} takes a number from {} to {}, not '{}'", flag, min, max, text));
    }
    return v;
}

// "R:B": R requests a second, bursts of B; "0" turns the limit off.
RateLimiter::Rule rule(const std::string& flag, const std::string& text) {
    if (text == "0") {
        return {0.0, 1.0};
    }
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        throw std::invalid_argument(fmt::format("{} takes RATE:BURST (or 0 for none), not '{}'", flag, text));
    }
    return {number(flag, text.substr(0, colon), 0.0001, 1e6), number(flag, text.substr(colon + 1), 1, 1e6)};
}

} // namespace

ServerOptions ServerOptions::parse(const std::vector<std::string>& args) {
    ServerOptions o;
    bool dbGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) {
                throw std::invalid_argument(fmt::format("{} needs a value", a));
            }
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--db") {
            o.db = value();
            dbGiven = true;
        } else if (a == "--postgres") {
            o.postgres = value();
        } else if (a == "--db-connections") {
            o.dbConnections = static_cast<std::size_t>(wholeNumber(a, value(), 1, 1024));
        } else if (a == "--host") {
            o.host = value();
        } else if (a == "--port") {
            o.port = static_cast<int>(wholeNumber(a, value(), 0, 65535));
        } else if (a == "--port-file") {
            o.portFile = value();
        } else if (a == "--cert") {
            o.cert = value();
        } else if (a == "--key") {
            o.key = value();
        } else if (a == "--cors-origin") {
            const std::string& list = value();
            std::size_t start = 0;
            while (start <= list.size()) {
                const auto comma = list.find(',', start);
                const auto item =
                    list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (!item.empty()) {
                    o.corsOrigins.push_back(item);
                }
                if (comma == std::string::npos) {
                    break;
                }
                start = comma + 1;
            }
        } else if (a == "--trust-proxy") {
            o.trustProxy = true;
        } else if (a == "--verify-workers") {
            o.verifyWorkers = static_cast<std::size_t>(wholeNumber(a, value(), 1, 1024));
        } else if (a == "--verify-queue") {
            o.verifyQueue = static_cast<std::size_t>(wholeNumber(a, value(), 0, 100000));
        } else if (a == "--verify-cpu-seconds") {
            o.verifyCpuSeconds = number(a, value(), 0.01, 3600);
        } else if (a == "--http-threads") {
            o.httpThreads = static_cast<std::size_t>(wholeNumber(a, value(), 2, 4096));
        } else if (a == "--read-timeout") {
            o.readTimeoutSeconds = static_cast<int>(wholeNumber(a, value(), 1, 300));
        } else if (a == "--write-timeout") {
            o.writeTimeoutSeconds = static_cast<int>(wholeNumber(a, value(), 1, 300));
        } else if (a == "--keep-alive") {
            o.keepAliveSeconds = static_cast<int>(wholeNumber(a, value(), 1, 300));
            // --- The event-driven face, overload and operations.
        } else if (a == "--body-timeout") {
            o.bodyTimeoutSeconds = static_cast<int>(wholeNumber(a, value(), 1, 600));
        } else if (a == "--request-timeout") {
            o.requestTimeoutSeconds = number(a, value(), 0.1, 3600);
        } else if (a == "--io-threads") {
            o.ioThreads = static_cast<std::size_t>(wholeNumber(a, value(), 1, 256));
        } else if (a == "--max-connections") {
            o.maxConnections = static_cast<std::size_t>(wholeNumber(a, value(), 1, 1000000));
        } else if (a == "--max-connections-per-address") {
            o.maxConnectionsPerAddress = static_cast<std::size_t>(wholeNumber(a, value(), 1, 1000000));
        } else if (a == "--db-queue") {
            o.dbQueue = static_cast<std::size_t>(wholeNumber(a, value(), 1, 1000000));
        } else if (a == "--verify-max-wait") {
            o.verifyMaxWaitSeconds = number(a, value(), 0.01, 600);
        } else if (a == "--access-log") {
            o.accessLog = value();
            if (o.accessLog == "none") {
                o.accessLog.clear();
            }
        } else if (a == "--tls-ciphers") {
            o.tlsCiphers = value();
        } else if (a == "--tls-min-version") {
            o.tlsMinVersion = value();
            if (o.tlsMinVersion != "1.2" && o.tlsMinVersion != "1.3") {
                throw std::invalid_argument(fmt::format("{} takes 1.2 or 1.3, not '{}'", a, o.tlsMinVersion));
            }
        } else if (a == "--page-cache") {
            o.pageCacheSeconds = number(a, value(), 0, 60);
            // --- end of the event-driven face's options
        } else if (a == "--rate-address") {
            o.perAddress = rule(a, value());
        } else if (a == "--rate-token") {
            o.perToken = rule(a, value());
        } else if (a == "--rate-signup") {
            o.signups = rule(a, value());
        } else {
            throw std::invalid_argument(fmt::format("unknown option '{}' (see --help)", a));
        }
    }
    if (o.postgres && dbGiven) {
        throw std::invalid_argument("--db and --postgres exclude each other");
    }
    if (o.cert.has_value() != o.key.has_value()) {
        throw std::invalid_argument("--cert and --key go together");
    }
    return o;
}

std::string ServerOptions::usage() {
    return R"(glintway-server: the Glintway leaderboard (HTTP + JSON API under /v1)

  --db FILE                SQLite file, made on first start (default leaderboard.db)
  --postgres URL           PostgreSQL instead (libpq URI or key=value string);
                           several processes may share one database
  --db-connections N       connections to the database per process (default 8)
  --host ADDR              address to listen on (default 127.0.0.1)
  --port N                 port (default 8390; 0: any free port)
  --port-file FILE         write the bound port there once listening
  --cert FILE --key FILE   serve HTTPS with this certificate chain and key (PEM)
  --cors-origin ORIGINS    comma-separated origins whose pages may call the API
  --trust-proxy            client address from X-Forwarded-For (behind a proxy only)
  --verify-workers N       replay threads (default: one per core)
  --verify-queue N         runs waiting for a replay before 503 (default 64 per worker)
  --verify-cpu-seconds S   CPU time for one replay (default 2)
  --read-timeout S         a request's whole head, from its first byte (default 5)
  --write-timeout S        writing a reply (default 5)
  --keep-alive S           idle time between requests on a connection (default 5)
  --body-timeout S         a request's whole body (default three times --read-timeout)
  --request-timeout S      to answer a request once it is in, else 503 (default 30)
  --io-threads N           threads serving connections (default: a quarter of the cores, 1 to 4)
  --max-connections N      connections at once (default 10000); past it only probes are served
  --max-connections-per-address N
                           connections at once from one address (default 256)
  --db-queue N             database work waiting before 503 (default 64 per connection)
  --verify-max-wait S      refuse runs (503) whose replay would wait longer (default 2)
  --access-log FILE        one JSON line per request: a file, - (standard output,
                           the default) or none
  --tls-ciphers LIST       TLS 1.2 suites (default: forward-secret AEAD suites only)
  --tls-min-version V      1.2 (default) or 1.3
  --page-cache S           answer a board page again from memory for S seconds
                           (default 1; a run stored here shows at once; 0: off)
  --rate-address R:B       requests per second and burst per client address (default 20:100)
  --rate-token R:B         writes per second and burst per player token (default 2:20)
  --rate-signup R:B        new players per second and burst per address (default 0.1:10)
                           (0 turns a limit off)
  --help, --version
)";
}

} // namespace glintway::server
