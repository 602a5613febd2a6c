// Board reads and rank lookups, on SQLite and on a PostgreSQL started for the
// benchmark:
// - BM_RankLookup: a player's rank (and their place with 5 above and below)
//   on a board of 1,000,000 players;
// - BM_Http: 64 clients at once, each on its own keep-alive connection,
//   reading the top of a board of 10,000 players, a deep page, the rows
//   around a player, or /healthz (the floor: the same server doing no work).
//   The p50 and p99 latencies are the counters (milliseconds).
#include "BenchBoard.hpp"

#include "../../tests/server/PostgresCluster.hpp"
#include "server/LeaderboardServer.hpp"
#include "server/PostgresStore.hpp"
#include "server/ServerLog.hpp"
#include "server/SqliteStore.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <httplib.h>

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

// One store of each kind per board size, made once for the whole program.
struct Fixture {
    std::filesystem::path dir;
    std::unique_ptr<test::PostgresCluster> cluster;
    std::string location;
    std::unique_ptr<Store> store;
};

Fixture& fixture(bool postgres, std::int64_t players) {
    static std::map<std::pair<bool, std::int64_t>, std::unique_ptr<Fixture>> made;
    auto& f = made[{postgres, players}];
    if (f) {
        return *f;
    }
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

void BM_RankLookup(benchmark::State& state) {
    const bool postgres = state.range(0) == 1;
    constexpr std::int64_t kPlayers = 1'000'000;
    Fixture& f = fixture(postgres, kPlayers);
    std::mt19937_64 random(7);
    bool around = state.range(1) == 1;
    for (auto _ : state) {
        const auto i = static_cast<std::int64_t>(random() % kPlayers);
        if (around) {
            auto page = f.store->around("colours", BenchBoard::playerId(i), 5).value();
            if (!page || page->entries.size() < 6) {
                state.SkipWithError("no page around the player");
                break;
            }
        } else {
            auto s = f.store->standing("colours", BenchBoard::playerId(i)).value();
            if (!s || s->of != kPlayers) {
                state.SkipWithError("no standing");
                break;
            }
            benchmark::DoNotOptimize(s->rank);
        }
    }
    state.SetLabel(fmt::format("{} {}, {} players", postgres ? "postgres" : "sqlite",
                               around ? "around (rank + 11 rows)" : "rank", kPlayers));
}
BENCHMARK(BM_RankLookup)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"postgres", "around"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

void BM_Http(benchmark::State& state) {
    const bool postgres = state.range(0) == 1;
    const int what = static_cast<int>(state.range(1));
    constexpr int kClients = 64;
    constexpr int kRequestsEach = 100;
    Fixture& f = fixture(postgres, 10'000);
    ServerLog::setQuiet(true);
    ServerOptions o;
    o.port = 0;
    o.perAddress = {0.0, 1.0};
    o.verifyWorkers = 1;
    o.dbConnections = 16;
    o.httpThreads = 128;
    if (postgres) {
        o.postgres = f.location;
    } else {
        o.db = f.location;
    }
    LeaderboardServer server(
        o, [](const RunRecord&, const RunVerifier::Limits&) { return RunVerifier::Result{}; });
    const int port = server.bind();
    std::thread serving([&] { server.run(); });
    const char* paths[] = {"/healthz", "/v1/boards/colours?limit=10",
                           "/v1/boards/colours?limit=10&offset=5000", "/v1/boards/colours/around/"};

    std::vector<double> latencies;
    for (auto _ : state) {
        std::vector<std::vector<double>> each(kClients);
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c) {
            clients.emplace_back([&, c] {
                httplib::Client client("127.0.0.1", port);
                client.set_keep_alive(true);
                std::mt19937 random(static_cast<unsigned>(c));
                for (int i = 0; i < kRequestsEach; ++i) {
                    std::string path = paths[what];
                    if (what == 3) {
                        path += BenchBoard::playerId(random() % 10'000) + "?n=5";
                    }
                    const auto start = std::chrono::steady_clock::now();
                    const auto res = client.Get(path.c_str());
                    const auto end = std::chrono::steady_clock::now();
                    if (!res || res->status != 200) {
                        each[static_cast<std::size_t>(c)].push_back(-1);
                        continue;
                    }
                    each[static_cast<std::size_t>(c)].push_back(
                        std::chrono::duration<double, std::milli>(end - start).count());
                }
            });
        }
        for (auto& t : clients) {
            t.join();
        }
        for (const auto& e : each) {
            latencies.insert(latencies.end(), e.begin(), e.end());
        }
    }
    server.stop();
    serving.join();
    if (std::count(latencies.begin(), latencies.end(), -1.0) > 0) {
        state.SkipWithError("a request failed");
        return;
    }
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) {
        return latencies[static_cast<std::size_t>(q * static_cast<double>(latencies.size() - 1))];
    };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["requests"] = static_cast<double>(latencies.size());
    state.SetItemsProcessed(static_cast<std::int64_t>(latencies.size()));
    const char* names[] = {"healthz", "top 10", "page at 5000", "around a player"};
    state.SetLabel(fmt::format("{} {}, {} clients", postgres ? "postgres" : "sqlite", names[what], kClients));
}
BENCHMARK(BM_Http)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}})
    ->ArgNames({"postgres", "what"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

} // namespace
