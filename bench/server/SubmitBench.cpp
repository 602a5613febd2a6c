// Verified submissions: real 200-point autoplay runs sent over HTTP to a
// server on SQLite, replayed by the game's verifier on `workers` threads.
// The counters give runs a second and runs a second per worker (one worker
// per core in production); the target is at least 5 a second per core.
#include "../../tests/server/Records.hpp"

#include "server/LeaderboardServer.hpp"
#include "server/ServerLog.hpp"
#include "verify/RunVerifier.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

using namespace glintway;
using namespace glintway::server;
using nlohmann::json;

const std::vector<RunRecord>& records() {
    // Each a different seed: a run is sent once per board.
    static const std::vector<RunRecord> made = [] {
        return test::Records::autoplay(48, 2024, true, 200, 200);
    }();
    return made;
}

void BM_ReplayOne200PointRun(benchmark::State& state) {
    const auto& all = records();
    std::size_t i = 0;
    for (auto _ : state) {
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
        ServerOptions o;
        o.port = 0;
        o.db = (dir / "leaderboard.db").string();
        o.verifyWorkers = workers;
        o.verifyQueue = all.size();
        o.perAddress = {0.0, 1.0};
        o.perToken = {0.0, 1.0};
        o.signups = {0.0, 1.0};
        auto server = std::make_unique<LeaderboardServer>(
            o, [](const RunRecord& r, const RunVerifier::Limits& l) { return RunVerifier::replay(r, l); });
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
                for (std::size_t i = next++; i < all.size(); i = next++) {
                    const auto res =
                        client.Post("/v1/runs", {{"Authorization", "Bearer " + tokens[c]}},
                                    json{{"board", "colours"}, {"record", all[i].toText().value()}}.dump(),
                                    "application/json");
                    if (!res || res->status != 200) {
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
    state.SetLabel(fmt::format("{} runs of {} points, {} workers", all.size(), all[0].score, workers));
}
BENCHMARK(BM_VerifiedSubmissions)
    ->Arg(1)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->ArgName("workers")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

} // namespace
