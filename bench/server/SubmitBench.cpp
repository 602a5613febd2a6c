// Verified submissions: real autoplay runs sent over HTTP to a server on
// SQLite, replayed by the game's verifier. Each figure beside its floor:
// - BM_ReplayOne200PointRun: one replay of a 200-point run;
// - BM_VerifiedSubmissions: 200-point runs a second, and per worker (one
//   worker per core in production; floor 5 a second per core);
// - BM_Overload: closed-loop clients sending 20-point runs at the peak (four
//   clients a worker keep every worker busy) and at 4 and 16 times as many,
//   waiting as Retry-After says when shed (and at 16 times, clients that
//   send again at once): runs accepted a second, per worker, and the share
//   of the peak kept (floor 0.9).
#include "HttpLoad.hpp"

#include "../../tests/server/Records.hpp"
#include "server/LeaderboardServer.hpp"
#include "server/ServerLog.hpp"
#include "verify/RunVerifier.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>
#include <unistd.h>

namespace {

using namespace glintway;
using namespace glintway::server;
using glintway::server::bench::HttpLoad;
using nlohmann::json;

// Made on the first call and shared by both benchmarks, which fetch it before their loops so that
// making the runs is not timed.
const std::vector<RunRecord>& records() {
    // Each a different seed: a run is sent once per board.
    static const std::vector<RunRecord> made = [] {
        return test::Records::autoplay(48, 2024, true, 200, 200);
    }();
    return made;
}

ServerOptions benchOptions(const std::filesystem::path& dir, std::size_t workers) {
    ServerOptions o;
    o.port = 0;
    o.db = (dir / "leaderboard.db").string();
    o.verifyWorkers = workers;
    o.perAddress = {0.0, 1.0};
    o.perToken = {0.0, 1.0};
    o.signups = {0.0, 1.0};
    o.accessLog.clear();
    o.maxConnections = 20000;
    // What is measured is the replays and the store, not the trust rules:
    // runs without tickets, and no CPU budget for the one address sending.
    // The autoplayer's runs are held (202) after their replay, as fully
    // worked as an accepted one.
    o.acceptUnticketed = true;
    o.replayShare = 0;
    return o;
}

VerifierPool::Verify realVerifier() {
    return [](const RunRecord& r, const RunVerifier::Limits& l) {
        return RunVerifier::replay(r, l);
    };
}

// Replays on one thread with no server, HTTP or database, which gives a base to compare the
// per-worker rate of BM_VerifiedSubmissions with.
void BM_ReplayOne200PointRun(benchmark::State& state) {
    const auto& all = records();
    std::size_t i = 0;
    for (auto _ : state) {
        // The index wraps around, so the time averages over the different runs however many
        // iterations are needed.
        const auto result = RunVerifier::replay(all[i++ % all.size()]);
        if (!result.matches()) {
            state.SkipWithError("a replay did not match");
            break;
        }
    }
    state.SetLabel(fmt::format("score {}", all[0].score));
}
BENCHMARK(BM_ReplayOne200PointRun)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_VerifiedSubmissions(benchmark::State& state) {
    const auto workers = static_cast<std::size_t>(state.range(0));
    const auto& all = records();
    ServerLog::setQuiet(true);
    std::size_t sent = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto dir =
            std::filesystem::temp_directory_path() / fmt::format("glintway-submit-{}", ::getpid());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        auto o = benchOptions(dir, workers);
        o.verifyQueue = all.size();
        o.verifyMaxWaitSeconds = 600;
        auto server = std::make_unique<LeaderboardServer>(o, realVerifier());
        const int port = server->bind();
        std::thread serving([&] { server->run(); });
        httplib::Client setup("127.0.0.1", port);
        std::vector<std::string> tokens;
        for (std::size_t p = 0; p < workers * 2; ++p) {
            tokens.push_back(json::parse(
                setup.Post("/v1/players", R"({"name": "Bench"})", "application/json")->body)["token"]);
        }
        state.ResumeTiming();

        std::atomic<std::size_t> next{0};
        std::atomic<int> failed{0};
        std::vector<std::thread> clients;
        for (std::size_t c = 0; c < tokens.size(); ++c) {
            clients.emplace_back([&, c] {
                httplib::Client client("127.0.0.1", port);
                client.set_read_timeout(60);
                client.set_tcp_nodelay(true);
                for (std::size_t i = next++; i < all.size(); i = next++) {
                    const auto res =
                        client.Post("/v1/runs", {{"Authorization", "Bearer " + tokens[c]}},
                                    json{{"board", "colours"}, {"record", all[i].toText().value()}}.dump(),
                                    "application/json");
                    if (!res || (res->status != 200 && res->status != 202)) {
                        ++failed;
                    }
                }
            });
        }
        for (auto& t : clients) {
            t.join();
        }
        sent += all.size();

        state.PauseTiming();
        server->stop();
        serving.join();
        server.reset();
        std::filesystem::remove_all(dir);
        if (failed > 0) {
            state.SkipWithError("a run was refused");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["runs_per_s"] = benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
    state.counters["runs_per_s_per_worker"] = benchmark::Counter(
        static_cast<double>(sent) / static_cast<double>(workers), benchmark::Counter::kIsRate);
    state.counters["floor_per_worker"] = 5;
    state.SetLabel(fmt::format("{} runs of {} points, {} workers", all.size(), all[0].score, workers));
}
BENCHMARK(BM_VerifiedSubmissions)
    ->Arg(1)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->ArgName("workers")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// Enough 20-point runs that no load below sends one twice (a resent run is
// answered without a replay), made once.
const std::vector<std::string>& shortRuns(std::size_t workers) {
    static std::map<std::size_t, std::vector<std::string>> made;
    auto& runs = made[workers];
    if (runs.empty()) {
        for (const auto& r : test::Records::autoplay(static_cast<int>(3500 * workers), 77, true, 20, 20)) {
            runs.push_back(json{{"board", "colours"}, {"record", r.toText().value()}}.dump());
        }
    }
    return runs;
}

// Runs accepted a second under `clients` closed-loop clients (fresh server).
double acceptedPerSecond(std::size_t workers, int clients, HttpLoad::Result& out, bool patient = true) {
    const auto& runs = shortRuns(workers);
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("glintway-overload-{}", ::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    double rate = 0;
    {
        auto o = benchOptions(dir, workers);
        // The peak's queue (three runs behind each worker, some 25 ms) is
        // within the bound; four and sixteen times the clients queue far
        // more, and are shed. (With 20-point runs the default bound of 2 s
        // would queue every one of them.)
        o.verifyMaxWaitSeconds = 0.05;
        LeaderboardServer server(o, realVerifier());
        const int port = server.bind();
        std::thread serving([&] { server.run(); });
        std::vector<std::string> tokens;
        httplib::Client setup("127.0.0.1", port);
        for (int p = 0; p < clients; ++p) {
            tokens.push_back(json::parse(
                setup.Post("/v1/players", R"({"name": "Load"})", "application/json")->body)["token"]);
        }
        std::atomic<std::size_t> next{0};
        HttpLoad::Options l;
        l.ports = {port};
        l.connections = clients;
        l.threads = 4;
        l.duration = std::chrono::milliseconds(4000);
        l.honourRetryAfter = patient;
        l.request = [&](int c, std::uint64_t) {
            const std::string& body = runs[next++ % runs.size()];
            return fmt::format("POST /v1/runs HTTP/1.1\r\nHost: bench\r\nAuthorization: Bearer {}\r\n"
                               "Content-Type: application/json\r\nContent-Length: {}\r\n\r\n{}",
                               tokens[static_cast<std::size_t>(c)], body.size(), body);
        };
        out = HttpLoad::run(l);
        rate = out.perSecond(200) + out.perSecond(202);
        server.stop();
        serving.join();
    }
    std::filesystem::remove_all(dir);
    return rate;
}

void BM_Overload(benchmark::State& state) {
    const auto workers = static_cast<std::size_t>(state.range(0));
    ServerLog::setQuiet(true);
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    // Four clients a worker keep every worker busy (a client also waits on
    // the network and the database between its runs).
    const int peakClients = static_cast<int>(4 * workers);
    std::map<int, double> rates;
    std::map<int, HttpLoad::Result> results;
    for (auto _ : state) {
        for (const int times : {1, 4, 16}) {
            rates[times] = acceptedPerSecond(workers, times * peakClients, results[times]);
        }
        // Clients that send again at once, whatever Retry-After says.
        rates[-16] = acceptedPerSecond(workers, 16 * peakClients, results[-16], false);
    }
    const double peak = rates[1];
    state.counters["peak_per_s"] = peak;
    state.counters["peak_per_s_per_worker"] = peak / static_cast<double>(workers);
    bool ok = true;
    for (const int times : {4, 16}) {
        const double kept = peak > 0 ? rates[times] / peak : 0;
        state.counters[fmt::format("x{}_per_s", times)] = rates[times];
        state.counters[fmt::format("x{}_per_s_per_worker", times)] =
            rates[times] / static_cast<double>(workers);
        state.counters[fmt::format("x{}_kept", times)] = kept;
        state.counters[fmt::format("x{}_shed_per_s", times)] = results[times].perSecond(503);
        ok = ok && kept >= 0.9;
    }
    state.counters["x16_impatient_kept"] = peak > 0 ? rates[-16] / peak : 0;
    state.counters["x16_impatient_shed_per_s"] = results[-16].perSecond(503);
    ok = ok && rates[-16] / peak >= 0.9;
    state.counters["floor_kept"] = 0.9;
    state.SetLabel(fmt::format("20-point runs, {} workers, {} clients at the peak: {}", workers, peakClients,
                               ok ? "ok" : "BELOW FLOOR"));
}
BENCHMARK(BM_Overload)
    ->Arg(2)
    ->Arg(4)
    ->ArgName("workers")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
