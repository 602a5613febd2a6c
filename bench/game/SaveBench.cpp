// What saving costs a run's frames. A run where every point is a new best
// score commits the best score at the end of each frame that scores; the
// store is in memory, or a file synced at every commit (what survives a power
// cut). And frames whose commit finds the store locked by another process.

#include "app/GameplayScene.hpp"
#include "engine/World.hpp"
#include "game/AutoPlayer.hpp"
#include "platform/headless/HeadlessPlatform.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using glintway::GameManager;
using Clock = std::chrono::steady_clock;

fs::path scratch() {
    std::string pattern = (fs::temp_directory_path() / "glintway-savebench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return fs::temp_directory_path();
    }
    return pattern;
}

// Frame times, for the slowest and the 99th percentile next to the mean.
class FrameTimes {
public:
    void add(Clock::duration d) { times_.push_back(std::chrono::duration<double, std::micro>(d).count()); }
    void report(benchmark::State& state) {
        if (times_.empty()) {
            return;
        }
        std::sort(times_.begin(), times_.end());
        state.counters["p99_us"] = times_[times_.size() * 99 / 100];
        state.counters["max_us"] = times_.back();
    }

private:
    std::vector<double> times_;
};

// One frame of a run in progress, the best score rising with every point.
// Arg 0: the store in memory; 1: a file on the disk, synced at each commit
// on the frame; 2: the same on the store's writer thread, as the game saves.
void BM_RunFrameSavingEachNewBest(benchmark::State& state) {
    const bool onDisk = state.range(0) >= 1;
    const fs::path dir = scratch();
    {
        engine::HeadlessPlatform platform;
        engine::WorldOptions options;
        options.randomSeed = 12345;
        options.paths.persistentDataPath = (dir / "data").string();
        options.preferencesPath = onDisk ? (dir / "data" / "prefs.sqlite").string() : ":memory:";
        options.backgroundSaves = state.range(0) == 2;
        engine::World world(platform, options);
        glintway::GameplayScene scene = glintway::GameplayScene::build(world);
        world.createObject("AutoPlayer").addComponent<glintway::AutoPlayer>();
        while (!(scene.gameManager->gameState == GameManager::GameState::game &&
                 scene.cameraManager->following())) {
            world.tick();
        }
        const std::uint64_t commitsBefore = world.preferences().commitCount();
        FrameTimes times;
        for (auto _ : state) {
            const auto start = Clock::now();
            world.tick();
            times.add(Clock::now() - start);
        }
        if (scene.gameManager->gameState != GameManager::GameState::game) {
            state.SkipWithError("the run ended");
        }
        times.report(state);
        (void)world.preferences().flush(); // what is on its way, untimed
        state.counters["commits"] = static_cast<double>(world.preferences().commitCount() - commitsBefore);
        state.counters["score"] = scene.scoreManager->getScore();
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_RunFrameSavingEachNewBest)->Arg(0)->Arg(1)->Arg(2)->Iterations(20000);

// Frames that each change a preference while another process holds the
// store's write lock: the commit must not wait for it (it backs off).
void BM_FrameWhileAnotherProcessHoldsTheLock(benchmark::State& state) {
    const fs::path dir = scratch();
    const std::string file = (dir / "data" / "prefs.sqlite").string();
    {
        engine::HeadlessPlatform platform;
        engine::WorldOptions options;
        options.paths.persistentDataPath = (dir / "data").string();
        options.preferencesPath = file;
        engine::World world(platform, options);
        world.preferences().setInt("frame", 0);
        world.tick();

        int ready[2];
        if (::pipe(ready) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        const pid_t holder = ::fork();
        if (holder == 0) {
            sqlite3* db = nullptr;
            sqlite3_open(file.c_str(), &db);
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            [[maybe_unused]] const auto wrote = ::write(ready[1], "1", 1);
            ::pause();
            ::_exit(0);
        }
        char c = 0;
        [[maybe_unused]] const auto got = ::read(ready[0], &c, 1);
        ::close(ready[0]);
        ::close(ready[1]);

        FrameTimes times;
        int frame = 0;
        for (auto _ : state) {
            const auto start = Clock::now();
            world.preferences().setInt("frame", ++frame);
            world.tick();
            times.add(Clock::now() - start);
        }
        times.report(state);
        state.counters["still_pending"] = world.preferences().dirty() ? 1 : 0;
        ::kill(holder, SIGKILL);
        int status = 0;
        ::waitpid(holder, &status, 0);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_FrameWhileAnotherProcessHoldsTheLock)->Iterations(2016);

} // namespace
