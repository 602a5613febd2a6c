#include "server/ServerOptions.hpp"

#include "contract/RunRecord.hpp"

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

// Comma-separated items, the empty ones left out.
std::vector<std::string> list(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto comma = text.find(',', start);
        auto item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty()) {
            items.push_back(std::move(item));
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return items;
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
        } else if (a == "--rate-address") {
            o.perAddress = rule(a, value());
        } else if (a == "--rate-token") {
            o.perToken = rule(a, value());
        } else if (a == "--rate-signup") {
            o.signups = rule(a, value());
        } else if (a == "--accept-unticketed") { // run tickets, review, replay budgets: to --replay-share
            o.acceptUnticketed = true;
        } else if (a == "--replay-versions") {
            for (const auto& v : list(value())) {
                if (v.size() > RunRecord::kMaxGameVersionBytes) {
                    throw std::invalid_argument(fmt::format("--replay-versions: '{}' is no game version", v));
                }
                o.replayVersions.push_back(v);
            }
        } else if (a == "--score-ceiling") {
            for (const auto& item : list(value())) {
                const auto eq = item.find('=');
                const std::string board = item.substr(0, eq);
                if (eq == std::string::npos ||
                    (board != "colours" && board != "shapes" && board != "daily")) {
                    throw std::invalid_argument(
                        fmt::format("--score-ceiling takes colours=N, shapes=N or daily=N, not '{}'", item));
                }
                o.scoreCeilings.emplace_back(
                    board, static_cast<std::int32_t>(wholeNumber(a, item.substr(eq + 1), 0, 1 << 22)));
            }
        } else if (a == "--replay-share") {
            o.replayShare = number(a, value(), 0.0, 1.0);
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
  --verify-queue N         runs waiting for a replay before 503 (default 4 per worker)
  --verify-cpu-seconds S   CPU time for one replay (default 6)
  --http-threads N         connections served at once (default 128)
  --read-timeout S, --write-timeout S, --keep-alive S
                           per-connection timeouts in seconds (default 5 each)
  --rate-address R:B       requests per second and burst per client address (default 20:100)
  --rate-token R:B         writes per second and burst per player token (default 2:20)
  --rate-signup R:B        new players per second and burst per address (default 0.1:10)
                           (0 turns a limit off)
  --replay-share F         share of the replay workers' CPU one address and one
                           player may use (default 0.25; 0: no budget)
  --replay-versions LIST   game versions besides this one whose runs play by
                           the same rules (comma-separated)
  --score-ceiling LIST     hold runs above a score for review: colours=N,
                           shapes=N, daily=N (comma-separated)
  --accept-unticketed      take runs sent without a run ticket, unchecked
                           (private servers and old clients' tests only)
  admin COMMAND ...        moderation on the same --db or --postgres
                           (glintway-server admin help lists the commands)
  --help, --version
)";
}

} // namespace glintway::server
