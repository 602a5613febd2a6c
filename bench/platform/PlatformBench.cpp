// Benchmarks of the SDL platform; they need a display. Under Xvfb with Mesa:
//   xvfb-run -a -s "-screen 0 1280x2048x24" build/bin/glintway_bench_platform
// Frames of the render-check scene with vsync off and no frame cap (fps is
// the rate counter), resident memory after them, and the time from starting
// the game's process to its first presented frame.

#include "engine/World.hpp"
#include "platform/sdl/SdlPlatform.hpp"
#include "tools/rendercheck/RenderCheck.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <string>

extern char** environ;

namespace {

// Resident set of this process in MiB, from /proc.
double residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0.0;
}

void BM_CheckSceneFrame(benchmark::State& state) {
    engine::SdlPlatformOptions options;
    options.windowSize = {static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
    options.vsync = false;
    options.uncapped = true;
    options.audio = false;
    options.assetsPath = GLINTWAY_BENCH_ASSET_DIR;
    std::unique_ptr<engine::SdlPlatform> platform;
    try {
        platform = std::make_unique<engine::SdlPlatform>(options);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const double before = residentMiB();
    {
        engine::World world(*platform);
        glintway::RenderCheck::build(world);
        for (int i = 0; i < 10; ++i) {
            world.tick(); // first frames: shaders, fonts, sprites
        }
        for (auto _ : state) {
            world.tick();
        }
        state.counters["fps"] =
            benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["rss_MiB"] = residentMiB();
        state.counters["rss_before_world_MiB"] = before;
        state.counters["view_w"] = platform->screenSize().x;
        state.counters["view_h"] = platform->screenSize().y;
        state.counters["msaa"] = platform->samples();
    }
}
BENCHMARK(BM_CheckSceneFrame)
    ->Args({540, 960})
    ->Args({1080, 1920})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

// From spawning `glintway_render_check` to the log line of its first
// presented frame (the process's exec, dynamic linking, SDL, GL, fonts,
// shaders and the first frame itself).
void BM_StartupToFirstFrame(benchmark::State& state) {
    const std::string out = "/tmp/glintway-bench-startup-" + std::to_string(::getpid()) + ".png";
    for (auto _ : state) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        std::string exe = GLINTWAY_RENDER_CHECK;
        char* argv[] = {exe.data(), const_cast<char*>(out.c_str()), nullptr};
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        if (rc != 0) {
            ::close(pipeFds[0]);
            state.SkipWithError("cannot start glintway");
            return;
        }
        std::string seen;
        char buf[512];
        double ms = -1.0;
        for (;;) {
            const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            seen.append(buf, static_cast<std::size_t>(n));
            if (ms < 0.0 && seen.find("First frame presented") != std::string::npos) {
                ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                         .count();
            }
        }
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (ms < 0.0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError(("glintway_render_check failed: " + seen).c_str());
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
    std::remove(out.c_str());
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace
