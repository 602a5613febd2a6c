// Board reads, on SQLite and on a PostgreSQL started for the benchmark.
// Each figure is printed beside its floor (the counters floor_*; the label
// says "ok" or "BELOW FLOOR"):
// - BM_MillionBoard: on a board of 1,000,000 players (half of them on ten
//   tied scores), the top 10, the rows around a player, a page by cursor at
//   the end, a page by offset at the end, and a player's rank: p50 and p99,
//   floor p99 <= 10 ms;
// - BM_Reads: 64, 256 and 1,024 keep-alive connections reading the top of a
//   board of 10,000 players over HTTP (as served, pages kept a second; and
//   with none kept, every read from the database), or the rows around a
//   player (never kept), against /livez (the same server doing no work):
//   p50 and p99 (floor p99 <= 20 ms at 256), and the board's requests a
//   second over /livez's (floor 0.5).
#include "BenchBoard.hpp"
#include "HttpLoad.hpp"

#include "../../tests/server/PostgresCluster.hpp"
#include "server/LeaderboardServer.hpp"
#include "server/PostgresStore.hpp"
#include "server/ServerLog.hpp"
#include "server/SqliteStore.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

using namespace glintway;
using namespace glintway::server;
using glintway::server::bench::BenchBoard;
using glintway::server::bench::HttpLoad;
using Clock = std::chrono::steady_clock;

// One store of each kind per board size, made once for the whole program.
struct Fixture {
    std::filesystem::path dir;
    std::unique_ptr<test::PostgresCluster> cluster;
    std::string location;
    std::unique_ptr<Store> store;
    ~Fixture() {
        store.reset();
        cluster.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& fixture(bool postgres, std::int64_t players) {
    static std::map<std::pair<bool, std::int64_t>, std::unique_ptr<Fixture>> made;
    auto& f = made[{postgres, players}];
    if (f) {
        return *f;
    }
    ServerLog::setQuiet(true);
    f = std::make_unique<Fixture>();
    if (postgres) {
        f->cluster = std::make_unique<test::PostgresCluster>();
        f->location = f->cluster->url();
        { PostgresStore migrate(f->location, 1); }
        BenchBoard::fillPostgres(f->location, "colours", players);
        f->store = std::make_unique<PostgresStore>(f->location, 16);
    } else {
        f->dir =
            std::filesystem::temp_directory_path() / fmt::format("glintway-bench-{}-{}", ::getpid(), players);
        std::filesystem::create_directories(f->dir);
        f->location = (f->dir / "leaderboard.db").string();
        { SqliteStore migrate(f->location, 1); }
        BenchBoard::fillSqlite(f->location, "colours", players);
        f->store = std::make_unique<SqliteStore>(f->location, 16);
    }
    return *f;
}

void floor(benchmark::State& state, const std::string& what, bool ok) {
    state.SetLabel(fmt::format("{}: {}", what, ok ? "ok" : "BELOW FLOOR"));
}

void BM_MillionBoard(benchmark::State& state) {
    const bool postgres = state.range(0) == 1;
    const int what = static_cast<int>(state.range(1));
    constexpr std::int64_t kPlayers = 1'000'000;
    constexpr double kFloorMs = 10.0;
    Fixture& f = fixture(postgres, kPlayers);
    Store& store = *f.store;
    // The key of the entry 10 before the end: a cursor page reads the last 10.
    const std::int64_t nearEnd = store.top("colours", 1, kPlayers - 11).value().entries.at(0).key;
    std::mt19937_64 random(7);
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        bool ok = true;
        switch (what) {
        case 0:
            ok = store.top("colours", 10, 0).value().entries.size() == 10;
            break;
        case 1: {
            const auto page =
                store
                    .around("colours", BenchBoard::playerId(static_cast<std::int64_t>(random() % kPlayers)),
                            5)
                    .value();
            ok = page && page->entries.size() >= 6;
            break;
        }
        case 2:
            ok = store.after("colours", nearEnd, 10).value().entries.size() == 10;
            break;
        case 3:
            ok = store.top("colours", 10, kPlayers - 10).value().entries.size() == 10;
            break;
        case 4: {
            const auto s =
                store
                    .standing("colours", BenchBoard::playerId(static_cast<std::int64_t>(random() % kPlayers)))
                    .value();
            ok = s && s->of == kPlayers;
            break;
        }
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!ok) {
            state.SkipWithError("a read came back wrong");
            return;
        }
    }
    std::sort(ms.begin(), ms.end());
    const double p99 = ms[static_cast<std::size_t>(0.99 * static_cast<double>(ms.size() - 1))];
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = p99;
    state.counters["floor_p99_ms"] = kFloorMs;
    const char* names[] = {"top 10", "around a player (5 and 5)", "cursor page at the end",
                           "offset page at the end", "a player's rank"};
    floor(state, fmt::format("{} {}, 1,000,000 players", postgres ? "postgres" : "sqlite", names[what]),
          p99 <= kFloorMs);
}
BENCHMARK(BM_MillionBoard)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4}})
    ->ArgNames({"postgres", "what"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2000);

void BM_Reads(benchmark::State& state) {
    const bool postgres = state.range(0) == 1;
    const int connections = static_cast<int>(state.range(1));
    const int what = static_cast<int>(state.range(2));
    Fixture& f = fixture(postgres, 10'000);
    // Every connection is a descriptor on both ends.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    ServerOptions o;
    o.port = 0;
    o.perAddress = {0.0, 1.0};
    o.verifyWorkers = 1;
    o.dbConnections = 16;
    o.maxConnections = 20000;
    o.accessLog.clear();
    if (what == 1) {
        o.pageCacheSeconds = 0; // every read from the database
    }
    if (postgres) {
        o.postgres = f.location;
    } else {
        o.db = f.location;
    }
    LeaderboardServer server(
        o, [](const RunRecord&, const RunVerifier::Limits&) { return RunVerifier::Result{}; });
    const int port = server.bind();
    std::thread serving([&] { server.run(); });
    auto load = [&](std::function<std::string(int, std::uint64_t)> target) {
        HttpLoad::Options l;
        l.ports = {port};
        l.connections = connections;
        l.threads = 4;
        l.duration = std::chrono::milliseconds(2500);
        l.request = [target](int c, std::uint64_t n) {
            return "GET " + target(c, n) + " HTTP/1.1\r\nHost: bench\r\n\r\n";
        };
        return HttpLoad::run(l);
    };
    HttpLoad::Result livez;
    HttpLoad::Result board;
    for (auto _ : state) {
        livez = load([](int, std::uint64_t) { return std::string("/livez"); });
        if (what == 2) {
            board = load([](int c, std::uint64_t n) {
                return "/v1/boards/colours/around/" +
                       BenchBoard::playerId(static_cast<std::int64_t>((c * 7919 + n * 104729) % 10'000)) +
                       "?n=5";
            });
        } else {
            board = load([](int, std::uint64_t) { return std::string("/v1/boards/colours?limit=10"); });
        }
    }
    server.stop();
    serving.join();
    if (board.statuses[200] == 0 || board.failures > 0 || livez.failures > 0) {
        state.SkipWithError(fmt::format("{} failures", board.failures + livez.failures).c_str());
        return;
    }
    const double ratio = board.perSecond(200) / livez.perSecond(200);
    state.counters["p50_ms"] = board.percentile(0.5);
    state.counters["p99_ms"] = board.percentile(0.99);
    state.counters["livez_p99_ms"] = livez.percentile(0.99);
    state.counters["reads_per_s"] = board.perSecond(200);
    state.counters["not_200_per_s"] =
        static_cast<double>(board.answered - board.statuses[200]) / board.seconds;
    state.counters["livez_per_s"] = livez.perSecond(200);
    state.counters["ratio"] = ratio;
    state.counters["floor_ratio"] = 0.5;
    const bool p99Ok = connections != 256 || board.percentile(0.99) <= 20.0;
    if (connections == 256) {
        state.counters["floor_p99_ms"] = 20.0;
    }
    const char* names[] = {"top 10 (pages kept 1 s)", "top 10 (no pages kept)", "around a player"};
    floor(state,
          fmt::format("{} {} of 10,000, {} connections", postgres ? "postgres" : "sqlite", names[what],
                      connections),
          ratio >= 0.5 && p99Ok);
}
BENCHMARK(BM_Reads)
    ->ArgsProduct({{0, 1}, {64, 256, 1024}, {0, 1, 2}})
    ->ArgNames({"postgres", "connections", "what"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
