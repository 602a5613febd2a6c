/*
 * Turns the command line into a ServerOptions and holds the help text. declare() ties the flags to
 * callbacks that write into the options it is handed, through one helper per group of flags.
 * Parsing runs those callbacks, and parse() then checks the rules that span two flags. A bad value
 * throws, so a caller gets either a complete set of options or an exception, and fields that no
 * flag touched keep their defaults from the class.
 */
#include "server/ServerOptions.hpp"

#include "cli/OptionParser.hpp"
#include "cli/OptionValue.hpp"
#include "contract/RunRecord.hpp"

#include <fmt/format.h>

#include <stdexcept>

namespace glintway::server {

namespace {

using cli::OptionValue;

// "R:B": R requests a second, bursts of B; "0" turns the limit off.
RateLimiter::Rule rule(const std::string& flag, const std::string& text) {
    // Rate 0 is the mark for "no limit": SharedBuckets lets such a rule through before it looks at
    // the burst, so the 1.0 is only a filler.
    if (text == "0") {
        return {0.0, 1.0};
    }
    // "20:100" splits into "20" and "100", 20 a second in bursts of 100. Only the first colon
    // splits, so a second one ends up in the burst's text.
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        throw std::invalid_argument(fmt::format("{} takes RATE:BURST (or 0 for none), not '{}'", flag, text));
    }
    return {OptionValue::number(flag, text.substr(0, colon), 0.0001, 1e6),
            OptionValue::number(flag, text.substr(colon + 1), 1, 1e6)};
}

// Reads the text as long long and checks it against min and max before the cast to T, so a value
// too large for T is caught while still whole, as long as the bounds themselves fit T. The flag is
// copied into the callback, but the target is held by reference: the options must stay in place
// until parsing is over.
template <class T>
void wholeNumber(cli::OptionParser& p, const std::string& flag, T& to, long long min, long long max) {
    p.value(flag, [&to, flag, min, max](const std::string& v) {
        to = static_cast<T>(OptionValue::within<long long>(flag, v, min, max));
    });
}

// Where the runs are kept: the server's and, later, the moderation
// commands' (which reach them by falling through to these).
void storeOptions(cli::OptionParser& p, ServerOptions& o, bool& dbGiven) {
    // db has a default, so its value cannot tell whether the flag was given; dbGiven records that
    // for the check against --postgres in parse().
    p.value("--db", [&o, &dbGiven](const std::string& v) {
        o.db = v;
        dbGiven = true;
    });
    p.value("--postgres", [&o](const std::string& v) { o.postgres = v; });
    wholeNumber(p, "--db-connections", o.dbConnections, 1, 1024);
}

// Run tickets, review and replay budgets.
void trustOptions(cli::OptionParser& p, ServerOptions& o) {
    p.flag("--accept-unticketed", [&o] { o.acceptUnticketed = true; });
    // Versions are appended, so giving the flag twice adds to the list rather than replacing it.
    // The length limit is the one run records have for their game version: a longer name could not
    // match any record within that limit.
    p.value("--replay-versions", [&o](const std::string& v) {
        for (std::string& version : OptionValue::list(v)) {
            if (version.size() > RunRecord::kMaxGameVersionBytes) {
                throw std::invalid_argument(
                    fmt::format("--replay-versions: '{}' is no game version", version));
            }
            o.replayVersions.push_back(std::move(version));
        }
    });
    p.value("--score-ceiling", [&o](const std::string& v) {
        for (const std::string& item : OptionValue::list(v)) {
            const auto eq = item.find('=');
            // Without a '=' eq is npos and substr takes the whole item, which is harmless because
            // the next check refuses it. "daily=400" gives the board "daily" and the score text
            // "400".
            const std::string board = item.substr(0, eq);
            if (eq == std::string::npos || (board != "colours" && board != "shapes" && board != "daily")) {
                throw std::invalid_argument(
                    fmt::format("--score-ceiling takes colours=N, shapes=N or daily=N, not '{}'", item));
            }
            // Duplicates are kept in the order given, and ScoreCeilings::of() lets the last one
            // win: "colours=900,colours=700" holds runs above 700. The upper bound 1 << 22 is
            // 4194304, well inside an int32_t.
            o.scoreCeilings.emplace_back(
                board, OptionValue::within<std::int32_t>("--score-ceiling", item.substr(eq + 1), 0, 1 << 22));
        }
    });
    p.value("--replay-share", [&o](const std::string& v) {
        o.replayShare = OptionValue::number("--replay-share", v, 0.0, 1.0);
    });
}

// The event-driven face, overload and operations (server/README.md).
void faceOptions(cli::OptionParser& p, ServerOptions& o) {
    // The least value accepted is 1, while the field's default 0 means "three times the read
    // timeout". That derived value is therefore had by leaving the flag out, not by passing 0;
    // --io-threads and --db-queue work the same way.
    wholeNumber(p, "--body-timeout", o.bodyTimeoutSeconds, 1, 600);
    p.value("--request-timeout", [&o](const std::string& v) {
        o.requestTimeoutSeconds = OptionValue::number("--request-timeout", v, 0.1, 3600);
    });
    wholeNumber(p, "--io-threads", o.ioThreads, 1, 256);
    wholeNumber(p, "--max-connections", o.maxConnections, 1, 1000000);
    wholeNumber(p, "--max-connections-per-address", o.maxConnectionsPerAddress, 1, 1000000);
    wholeNumber(p, "--db-queue", o.dbQueue, 1, 1000000);
    p.value("--verify-max-wait", [&o](const std::string& v) {
        o.verifyMaxWaitSeconds = OptionValue::number("--verify-max-wait", v, 0.01, 600);
    });
    // The word "none" is stored as the empty text that the field uses for no log, so a file of
    // that name needs a path such as ./none.
    p.value("--access-log", [&o](const std::string& v) { o.accessLog = v == "none" ? std::string() : v; });
    p.value("--tls-ciphers", [&o](const std::string& v) { o.tlsCiphers = v; });
    p.value("--tls-min-version", [&o](const std::string& v) {
        // Compared as text, so the field only ever holds one of these two spellings; "1.20" or
        // "TLS1.3" is refused.
        if (v != "1.2" && v != "1.3") {
            throw std::invalid_argument(fmt::format("--tls-min-version takes 1.2 or 1.3, not '{}'", v));
        }
        o.tlsMinVersion = v;
    });
    p.value("--page-cache", [&o](const std::string& v) {
        o.pageCacheSeconds = OptionValue::number("--page-cache", v, 0, 60);
    });
    p.value("--web-root", [&o](const std::string& v) {
        // webRoot is an optional whose presence turns the page on, so an empty path would count as
        // given; it is refused here instead.
        if (v.empty()) {
            throw std::invalid_argument("--web-root takes the folder of the built page (build-web/site)");
        }
        o.webRoot = v;
    });
}

void serveOptions(cli::OptionParser& p, ServerOptions& o) {
    p.value("--host", [&o](const std::string& v) { o.host = v; });
    wholeNumber(p, "--port", o.port, 0, 65535);
    p.value("--port-file", [&o](const std::string& v) { o.portFile = v; });
    p.value("--cert", [&o](const std::string& v) { o.cert = v; });
    p.value("--key", [&o](const std::string& v) { o.key = v; });
    p.value("--cors-origin", [&o](const std::string& v) {
        for (std::string& origin : OptionValue::list(v)) {
            o.corsOrigins.push_back(std::move(origin));
        }
    });
    p.flag("--trust-proxy", [&o] { o.trustProxy = true; });
    wholeNumber(p, "--verify-workers", o.verifyWorkers, 1, 1024);
    wholeNumber(p, "--verify-queue", o.verifyQueue, 0, 100000);
    p.value("--verify-cpu-seconds", [&o](const std::string& v) {
        o.verifyCpuSeconds = OptionValue::number("--verify-cpu-seconds", v, 0.01, 3600);
    });
    // The value has no use any more but is still read and held to its range, so an old command
    // line starts only with a number from 2 to 4096.
    wholeNumber(p, "--http-threads", o.httpThreads, 2, 4096);
    wholeNumber(p, "--read-timeout", o.readTimeoutSeconds, 1, 300);
    wholeNumber(p, "--write-timeout", o.writeTimeoutSeconds, 1, 300);
    wholeNumber(p, "--keep-alive", o.keepAliveSeconds, 1, 300);
    p.value("--rate-address", [&o](const std::string& v) { o.perAddress = rule("--rate-address", v); });
    p.value("--rate-token", [&o](const std::string& v) { o.perToken = rule("--rate-token", v); });
    p.value("--rate-signup", [&o](const std::string& v) { o.signups = rule("--rate-signup", v); });
    faceOptions(p, o);
    trustOptions(p, o);
}

// The one list of flags, used by both parse() and optionNames(), so the names reported are those
// accepted. The callbacks keep references to o and dbGiven, which must outlive any parsing done
// with p.
void declare(cli::OptionParser& p, ServerOptions& o, bool& dbGiven) {
    p.flag("-h,--help", [&o] { o.help = true; });
    p.flag("--version", [&o] { o.version = true; });
    storeOptions(p, o, dbGiven);
    serveOptions(p, o);
    // Commands that work on the store without serving (moderation:
    // "glintway-server admin list-held --db FILE") go here, each as
    // cli::OptionParser::subcommand(p.subcommand("admin"), "list-held"):
    // the store's options above hold after them too.
}

} // namespace

ServerOptions ServerOptions::parse(const std::vector<std::string>& args) {
    ServerOptions o;
    bool dbGiven = false;
    cli::OptionParser parser("glintway-server");
    declare(parser, o, dbGiven);
    // The checks below wait for the whole line to be read, so the order of the flags does not
    // matter.
    parser.parse(args);
    if (o.postgres && dbGiven) {
        throw std::invalid_argument("--db and --postgres exclude each other");
    }
    // True when exactly one of the two is present; both (HTTPS) or neither (HTTP) pass.
    if (o.cert.has_value() != o.key.has_value()) {
        throw std::invalid_argument("--cert and --key go together");
    }
    return o;
}

// Declares the flags on throwaway options and parses nothing, so no callback runs and the values
// bound here are never read.
std::vector<std::string> ServerOptions::optionNames() {
    ServerOptions o;
    bool dbGiven = false;
    cli::OptionParser parser("glintway-server");
    declare(parser, o, dbGiven);
    return parser.longNames();
}

// Written by hand, not built from declare(): a new flag or a changed default has to be entered
// here as well, and optionNames() is there to find flags left out. The text starts right after the
// opening parenthesis, so no blank line comes first. A parenthesis followed directly by a double
// quote would end the literal early.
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
  --verify-cpu-seconds S   CPU time for one replay (default 6)
  --http-threads N         no longer used (kept so old command lines start)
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
  --web-root DIR           serve the browser build's page (build-web/site), read
                           into memory at start: run links /watch/RUN_ID open it
                           on that run, its files are answered at the root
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
