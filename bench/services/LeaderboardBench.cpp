#include "app/GameStart.hpp"
#include "engine/World.hpp"
#include "platform/curl/CurlHttpClient.hpp"
#include "platform/headless/HeadlessPlatform.hpp"
#include "platform/headless/ScriptedHttpClient.hpp"
#include "services/LeaderboardClient.hpp"
#include "services/ScriptedAnalyticsSdk.hpp"
#include "services/TalkingDataScript.hpp"
#include "ui/Menu2D.hpp"

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

// A loopback port that takes connections and never answers.
class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        (void)::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        (void)::listen(fd_, 64);
        socklen_t length = sizeof a;
        (void)::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The leaderboard's part of a step while requests hang on a server that
// never answers (argument: how many): what a frame pays for the network,
// which it never waits for.
void BM_LeaderboardUpdateWhileRequestsHang(benchmark::State& state) {
    SilentServer silent;
    auto http = std::make_shared<engine::CurlHttpClient>();
    glintway::LeaderboardClient::Options o;
    o.url = silent.url();
    o.timeoutSeconds = 3600.0;
    glintway::LeaderboardClient client(http, o);
    for (int i = 0; i < state.range(0); ++i) {
        client.board("colours", 10, 0, [](const auto&) {});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the requests are out
    double now = 0.0;
    for (auto _ : state) {
        // The world's HTTP stage, then the client's own work: its part of a step.
        http->deliver();
        client.update(now += 1.0 / 240.0);
    }
    state.counters["pending"] = static_cast<double>(http->pending());
}
BENCHMARK(BM_LeaderboardUpdateWhileRequestsHang)->Arg(0)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);

// The whole game headless with the Scores screen open, its board waiting for
// a server that never answers: a display frame at 60 Hz (four steps), to set
// against the menu's (bench/game's BM_MenuDisplayFrameHeadless).
void BM_ScoresScreenFrameWhileTheBoardLoads(benchmark::State& state) {
    SilentServer silent;
    engine::HeadlessPlatform platform;
    engine::WorldOptions options;
    options.randomSeed = 12345;
    options.paths.assetsPath = GLINTWAY_BENCH_ASSET_DIR;
    engine::World world(platform, options);
    glintway::GameStart::resetClassState();
    glintway::TalkingDataScript::UseSdk(std::make_shared<glintway::ScriptedAnalyticsSdk>());
    glintway::CommandLine cl;
    cl.lang = "en";
    cl.noAds = true;
    cl.leaderboard = silent.url();
    const glintway::GameStart::Game game =
        glintway::GameStart::start(world, cl, std::make_shared<engine::CurlHttpClient>());
    for (int i = 0; i < 120; ++i) {
        world.tick();
    }
    game.scene.menu->ShowScore();
    for (int i = 0; i < 60; ++i) {
        world.tick();
    }
    for (auto _ : state) {
        world.tick();
    }
    if (game.scene.scores->status() != glintway::ScoresModel::Status::loading) {
        state.SkipWithError("the board is not loading");
    }
}
BENCHMARK(BM_ScoresScreenFrameWhileTheBoardLoads)->Unit(benchmark::kMicrosecond);

// What a step pays for the world's HTTP stage when nothing is pending: a
// step of an empty world, alone (argument 0, the floor) and with an idle
// libcurl client registered (1).
void BM_WorldStepWithAnIdleHttpStage(benchmark::State& state) {
    engine::HeadlessPlatform platform(engine::World::kStepSeconds);
    engine::WorldOptions options;
    options.paths.createDataFolder = false;
    engine::World world(platform, options);
    if (state.range(0) == 1) {
        world.addHttpClient(std::make_shared<engine::CurlHttpClient>());
    }
    for (auto _ : state) {
        world.tick();
    }
}
BENCHMARK(BM_WorldStepWithAnIdleHttpStage)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

// The frame's calls into the client (submit, and the HTTP stage with the
// client's update every step) while the disk takes 50 ms for every write of
// the outbox and the player, beside the same on a client without files (the
// floor). Runs go to a scripted server that takes them at once; each run is
// stepped at 240 steps a second until it is accepted, which waits for its
// outbox write. Counters: the slowest and the mean call, in microseconds.
void BM_LeaderboardFrameWithASlowDisk(benchmark::State& state) {
    struct Cost {
        double submitMax = 0.0;
        double stepMax = 0.0;
        double stepSum = 0.0;
        double steps = 0.0;
    };
    const auto micros = [](auto from) {
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - from).count();
    };
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("glintway-bench-lb-" + std::to_string(::getpid())))
            .string();
    const auto play = [&](bool disk, int runs) {
        auto http = std::make_shared<engine::ScriptedHttpClient>();
        http->always(
            "POST", "/v1/players",
            engine::ScriptedHttpClient::Answer::json(
                201, R"({"player_id":"6f1c0000-0000-4000-8000-000000000001","token":"t","name":"Ann"})"));
        http->always("POST", "/v1/runs",
                     engine::ScriptedHttpClient::Answer::json(
                         200, R"({"status":"accepted","run_id":"0381c33d-4ebd-4aea-bcbb-a594c5522aa9"})"));
        glintway::LeaderboardClient::Options o;
        o.url = "http://127.0.0.1:8390";
        o.retrySeed = 1;
        if (disk) {
            o.folder = folder;
            o.write = [](const std::string& path, std::string_view bytes, unsigned mode) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the sync of a busy disk
                return glintway::LeaderboardFileWriter::writeSafely(path, bytes, mode);
            };
        }
        glintway::LeaderboardClient client(http, o);
        client.setName("Ann");
        Cost cost;
        double now = 0.0;
        for (int run = 0; run < runs; ++run) {
            const std::string record = "R1dSUgEAAAA" + std::to_string(run);
            bool accepted = false;
            auto start = std::chrono::steady_clock::now();
            client.submit("colours", record, [&](const auto&) { accepted = true; });
            cost.submitMax = std::max(cost.submitMax, micros(start));
            for (int i = 0; !accepted && i < 240 * 10; ++i) {
                start = std::chrono::steady_clock::now();
                http->deliver();
                client.update(now += 1.0 / 240.0);
                const double took = micros(start);
                cost.stepMax = std::max(cost.stepMax, took);
                cost.stepSum += took;
                cost.steps += 1.0;
                std::this_thread::sleep_for(std::chrono::microseconds(1000)); // the rest of the step
            }
            if (!accepted) {
                state.SkipWithError("a run was not accepted");
            }
        }
        return cost;
    };
    Cost slow;
    Cost floor;
    for (auto _ : state) {
        slow = play(true, 4);
        floor = play(false, 4);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    state.counters["submit_max_us"] = slow.submitMax;
    state.counters["step_max_us"] = slow.stepMax;
    state.counters["step_mean_us"] = slow.stepSum / std::max(1.0, slow.steps);
    state.counters["floor_submit_max_us"] = floor.submitMax;
    state.counters["floor_step_max_us"] = floor.stepMax;
    state.counters["floor_step_mean_us"] = floor.stepSum / std::max(1.0, floor.steps);
    state.counters["steps_per_run"] = slow.steps / 4.0;
}
BENCHMARK(BM_LeaderboardFrameWithASlowDisk)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
