#include "app/GameStart.hpp"
#include "engine/World.hpp"
#include "platform/curl/CurlHttpClient.hpp"
#include "platform/headless/HeadlessPlatform.hpp"
#include "services/LeaderboardClient.hpp"
#include "services/ScriptedAnalyticsSdk.hpp"
#include "services/TalkingDataScript.hpp"
#include "ui/Menu2D.hpp"

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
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

} // namespace
