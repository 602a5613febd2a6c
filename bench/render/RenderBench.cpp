// The windowed game against the floor of the machine it runs on. Every figure
// is measured beside its floor in the same process run, alternating, so a
// busy or slow machine moves both:
//   - frames per second and CPU per frame of a run against an empty
//     clear+swap loop and against the run's own content drawn the cheapest
//     reasonable way (ContentFloor), in the same window, at 540x960,
//     1080x1920 and 1920x1080, with and without anti-aliasing;
//   - process start to the first presented frame, and the peak resident
//     size in a window, against a process that only opens a window, clears
//     and swaps;
//   - heap allocations per frame over 1,000 frames of a run (a counting
//     allocator hook), windowed and headless, against clear+swap.
// GLINTWAY_BENCH_PICTURES=DIR saves a frame of each run and of its content
// floor there; GLINTWAY_BENCH_ROUNDS=N alternates N rounds instead of five. It needs a display. Under Xvfb
// with Mesa:
//   xvfb-run -a -s "-screen 0 1920x1920x24" build/bin/glintway_bench_render

#include "app/CommandLine.hpp"
#include "app/GameStart.hpp"
#include "bench/render/AllocationCounter.hpp"
#include "bench/render/ContentFloor.hpp"
#include "engine/PngImage.hpp"
#include "engine/World.hpp"
#include "platform/headless/HeadlessPlatform.hpp"
#include "platform/sdl/AntiAliasing.hpp"
#include "platform/sdl/GlApi.hpp"
#include "platform/sdl/SdlPlatform.hpp"
#include "services/ScriptedAnalyticsSdk.hpp"
#include "services/TalkingDataScript.hpp"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU seconds of every thread of this process so far (the renderer's own
// threads do the drawing): the work a frame costs, whatever else the
// machine runs meanwhile.
double processCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double median(std::vector<double> v) {
    if (v.empty()) {
        return 0.0;
    }
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

std::string gSelf; // this program, for the floor process

// --- The floor: a window that is cleared and swapped -------------------------

// One frame of the floor in whatever window and context are current.
void floorFrame(SDL_Window* window, int w, int h) {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, w, h);
    glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
}

// `bench --floor W H FRAMES`: the floor as a process of its own. Says
// "First frame presented" on standard error after its first swap, like the game.
int floorProcess(int w, int h, int frames) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) {
        std::fprintf(stderr, "floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(0);
    for (int i = 0; i < frames; ++i) {
        floorFrame(window, w, h);
        if (i == 0) {
            std::fputs("First frame presented\n", stderr);
            std::fflush(stderr);
        }
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

// --- Child processes -----------------------------------------------------------

struct ChildRun {
    bool ok = false;
    double firstFrameMs = -1.0; // from the spawn to "First frame presented"
    double peakMiB = 0.0;       // the child's peak resident size (when run through /usr/bin/time)
    std::string output;
};

// A child's own peak resident size needs a parent that is small: the kernel
// counts a spawned child's peak from the parent's image it began as, so the
// child runs under /usr/bin/time, which reports it on standard error.
constexpr const char* kTime = "/usr/bin/time";
constexpr const char* kPeakTag = "glintway-bench-peak-kib ";

ChildRun runChild(std::vector<std::string> args, bool measurePeak = false) {
    ChildRun run;
    if (measurePeak) {
        args.insert(args.begin(), {kTime, "-f", std::string(kPeakTag) + "%M"});
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return run;
    }
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        run.output.append(buf, static_cast<std::size_t>(n));
        if (run.firstFrameMs < 0.0 && run.output.find("First frame presented") != std::string::npos) {
            run.firstFrameMs = secondsSince(start) * 1000.0;
        }
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (const auto at = run.output.rfind(kPeakTag); measurePeak && at != std::string::npos) {
        run.peakMiB = std::strtod(run.output.c_str() + at + std::strlen(kPeakTag), nullptr) / 1024.0;
    } else if (measurePeak) {
        run.ok = false;
    }
    return run;
}

std::string dataDir() {
    const std::string dir = "/tmp/glintway-bench-render-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    return dir;
}

std::vector<std::string> gameArgs(int w, int h, const std::vector<std::string>& extra) {
    // --verbose: the log's info lines, "First frame presented" among them, reach stderr.
    std::vector<std::string> a = {GLINTWAY_EXECUTABLE,        "--verbose",  "--size",
                                  fmt::format("{}x{}", w, h), "--data-dir", dataDir()};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

std::vector<std::string> floorArgs(int w, int h, int frames) {
    return {gSelf, "--floor", std::to_string(w), std::to_string(h), std::to_string(frames)};
}

// --- The game in this process ----------------------------------------------------

// The whole game playing itself (no ads, saves in memory) on a platform.
class Game {
public:
    explicit Game(engine::Platform& platform) {
        glintway::GameStart::resetClassState();
        glintway::TalkingDataScript::UseSdk(std::make_shared<glintway::ScriptedAnalyticsSdk>());
        engine::WorldOptions options;
        options.randomSeed = 7;
        options.paths.assetsPath = GLINTWAY_BENCH_ASSET_DIR;
        options.paths.persistentDataPath = dataDir();
        world_ = std::make_unique<engine::World>(platform, options);
        glintway::CommandLine cl;
        cl.autoplay = true;
        cl.noAds = true;
        game_ = glintway::GameStart::start(*world_, cl);
    }
    ~Game() {
        world_.reset();
        glintway::GameStart::resetClassState();
    }
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    engine::World& world() { return *world_; }
    [[nodiscard]] bool inRun() const {
        const auto* gm = game_.scene.core.gameManager.get();
        return gm != nullptr && gm->gameState == glintway::GameManager::GameState::game;
    }
    // Frames until a run is under way, then `more`; false when none starts.
    bool warmUp(int more) {
        for (int i = 0; i < 60 * 60 && !inRun(); ++i) {
            world_->tick();
        }
        for (int i = 0; i < more; ++i) {
            world_->tick();
        }
        return inRun();
    }

private:
    std::unique_ptr<engine::World> world_;
    glintway::GameStart::Game game_;
};

engine::SdlPlatformOptions windowOptions(int w, int h, int samples) {
    engine::SdlPlatformOptions o;
    o.windowSize = {w, h};
    o.vsync = false;
    o.uncapped = true;
    o.audio = false;
    o.antiAliasing = samples;
    o.assetsPath = GLINTWAY_BENCH_ASSET_DIR;
    return o;
}

// --- Benchmarks -------------------------------------------------------------------

// Rounds of alternation: 5, or GLINTWAY_BENCH_ROUNDS (more on a busy machine).
int rounds() {
    const char* n = std::getenv("GLINTWAY_BENCH_ROUNDS");
    const int r = n != nullptr ? std::atoi(n) : 0;
    return r > 0 ? r : 5;
}

// One stretch of `frames` frames of `draw`: frames per second, and CPU
// milliseconds of every thread per frame.
struct Stretch {
    double fps = 0.0;
    double cpuMs = 0.0;
};
template <class Draw>
Stretch stretch(int frames, Draw&& draw) {
    const auto t = Clock::now();
    const double cpu = processCpuSeconds();
    for (int i = 0; i < frames; ++i) {
        draw();
    }
    return {frames / secondsSince(t), (processCpuSeconds() - cpu) * 1000.0 / frames};
}

// With GLINTWAY_BENCH_PICTURES=DIR, a frame of the game and one of its
// content floor as PNG files there, to see that both show the same things.
void savePictures(const benchmark::State& state, engine::SdlPlatform& platform, bench::ContentFloor& content,
                  Game& game) {
    const char* dir = std::getenv("GLINTWAY_BENCH_PICTURES");
    if (dir == nullptr || *dir == '\0') {
        return;
    }
    const std::string base =
        fmt::format("{}/{}x{}-msaa{}", dir, state.range(0), state.range(1), state.range(2));
    auto write = [](const std::string& path, const engine::RgbImage& image) {
        const std::vector<std::uint8_t> png = engine::PngImage::encode(image);
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(png.data(), 1, png.size(), f);
            std::fclose(f);
        }
    };
    std::filesystem::create_directories(dir);
    write(base + "-content.png", content.capture(platform.window()));
    game.world().tick();
    if (std::optional<engine::RgbImage> shot = platform.readScreen()) {
        write(base + "-game.png", *shot);
    }
}

// A run's frames per second and CPU per frame against three floors in the
// same window, alternating, five stretches of each: an empty clear+swap;
// the run's own content drawn the cheapest reasonable way (ContentFloor,
// loaded from the run's last frame before each stretch, with the game's
// own mesh shapes); and the same with a plain box for every mesh. x_content
// and x_content_cpu are the game's share of the content floor's rate and of
// its CPU per frame (1: as cheap as it), the medians of each round's pair;
// x_box and x_box_cpu the same against the box floor, which leaves out
// what the chamfers and bevels of the meshes cost. Args: width, height,
// anti-aliasing setting.
void BM_WindowedRunFrame(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    const int samples = static_cast<int>(state.range(2));
    std::unique_ptr<engine::SdlPlatform> platform;
    try {
        platform = std::make_unique<engine::SdlPlatform>(windowOptions(w, h, samples));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    Game game(*platform);
    if (!game.warmUp(120)) {
        state.SkipWithError("no run started");
        return;
    }
    int dw = 0;
    int dh = 0;
    SDL_GL_GetDrawableSize(platform->window(), &dw, &dh);
    std::unique_ptr<bench::ContentFloor> content;
    std::unique_ptr<bench::ContentFloor> boxes;
    try {
        content = std::make_unique<bench::ContentFloor>(glm::ivec2(dw, dh), platform->samples(),
                                                        platform->isGles());
        boxes = std::make_unique<bench::ContentFloor>(glm::ivec2(dw, dh), platform->samples(),
                                                      platform->isGles(), bench::ContentFloor::Shapes::Boxes);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    content->load(game.world().lastRenderFrame());
    savePictures(state, *platform, *content, game);
    constexpr int kFrames = 120;
    const int kRounds = rounds();
    struct Side {
        std::vector<double> fps;
        std::vector<double> cpu;
        void add(const Stretch& s) {
            fps.push_back(s.fps);
            cpu.push_back(s.cpuMs);
        }
    };
    Side clear;
    Side shapes;
    Side box;
    Side run;
    std::vector<double> xContent;
    std::vector<double> xContentCpu;
    std::vector<double> xBox;
    std::vector<double> xBoxCpu;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            clear.add(stretch(kFrames, [&] { floorFrame(platform->window(), dw, dh); }));
            // What the run shows now: the content floors follow it.
            content->load(game.world().lastRenderFrame());
            boxes->load(game.world().lastRenderFrame());
            const Stretch f = stretch(kFrames, [&] { content->frame(platform->window()); });
            const Stretch b = stretch(kFrames, [&] { boxes->frame(platform->window()); });
            const Stretch g = stretch(kFrames, [&] { game.world().tick(); });
            shapes.add(f);
            box.add(b);
            run.add(g);
            xContent.push_back(g.fps / f.fps);
            xContentCpu.push_back(f.cpuMs / g.cpuMs);
            xBox.push_back(g.fps / b.fps);
            xBoxCpu.push_back(b.cpuMs / g.cpuMs);
        }
    }
    const double g = median(run.fps);
    state.counters["fps"] = g;
    // CPU time of all threads per frame: steadier than the rate on a busy machine.
    state.counters["cpu_ms"] = median(run.cpu);
    state.counters["clear_fps"] = median(clear.fps);
    state.counters["clear_cpu_ms"] = median(clear.cpu);
    state.counters["x_clear"] = g / median(clear.fps);
    state.counters["content_fps"] = median(shapes.fps);
    state.counters["content_cpu_ms"] = median(shapes.cpu);
    state.counters["x_content"] = median(xContent);
    state.counters["x_content_cpu"] = median(xContentCpu);
    state.counters["box_fps"] = median(box.fps);
    state.counters["box_cpu_ms"] = median(box.cpu);
    state.counters["x_box"] = median(xBox);
    state.counters["x_box_cpu"] = median(xBoxCpu);
    state.counters["samples"] = platform->samples();
    state.counters["in_run"] = game.inRun() ? 1 : 0;
    state.SetLabel(fmt::format("{}x{} {}", dw, dh, platform->glDescription()));
}
BENCHMARK(BM_WindowedRunFrame)
    ->ArgNames({"w", "h", "msaa"}) // msaa -1: as chosen for the renderer and size
    ->Args({540, 960, -1})
    ->Args({540, 960, 0})
    ->Args({540, 960, 4})
    ->Args({1080, 1920, -1})
    ->Args({1080, 1920, 0})
    ->Args({1080, 1920, 4})
    ->Args({1920, 1080, -1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A run at 540x960 under a cap of 120 frames a second (vsync off): the
// frames it gets, which should be the cap itself.
void BM_FrameCap(benchmark::State& state) {
    const double cap = static_cast<double>(state.range(0));
    engine::SdlPlatformOptions options = windowOptions(540, 960, engine::AntiAliasing::kAuto);
    options.uncapped = false;
    options.frameCap = cap;
    std::unique_ptr<engine::SdlPlatform> platform;
    try {
        platform = std::make_unique<engine::SdlPlatform>(options);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    Game game(*platform);
    if (!game.warmUp(60)) {
        state.SkipWithError("no run started");
        return;
    }
    const int frames = static_cast<int>(cap) * 3;
    double fps = 0.0;
    for (auto _ : state) {
        const auto t = Clock::now();
        for (int i = 0; i < frames; ++i) {
            game.world().tick();
        }
        fps = frames / secondsSince(t);
    }
    state.counters["fps"] = fps;
    state.counters["x_cap"] = fps / cap;
}
BENCHMARK(BM_FrameCap)->ArgName("cap")->Arg(120)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond);

// The game against its floor, `rounds` of each, alternating: the medians of
// `figure` of each side (the game's as `name`), the game's excess and its
// multiple of the floor. A child that fails skips the benchmark.
void alternateWithFloor(benchmark::State& state, int rounds, const std::vector<std::string>& floor,
                        const std::vector<std::string>& game, bool peak, double ChildRun::*figure,
                        const std::string& name, const std::string& unit) {
    std::vector<double> floorFigures;
    std::vector<double> gameFigures;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const ChildRun f = runChild(floor, peak);
            const ChildRun g = runChild(game, peak);
            if (!f.ok || !g.ok || f.*figure < 0.0 || g.*figure < 0.0) {
                state.SkipWithError(("a child failed: " + f.output + g.output).c_str());
                return;
            }
            floorFigures.push_back(f.*figure);
            gameFigures.push_back(g.*figure);
        }
    }
    const double f = median(floorFigures);
    const double g = median(gameFigures);
    state.counters["floor_" + unit] = f;
    state.counters["over_floor_" + unit] = g - f;
    state.counters["x_floor"] = g / f;
    state.counters[name] = g;
}

// Process start to the first presented frame, the game against a process
// that opens a window, clears and swaps; five of each, alternating.
void BM_StartupToFirstFrame(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    alternateWithFloor(state, 5, floorArgs(w, h, 2), gameArgs(w, h, {"--frames", "2"}), false,
                       &ChildRun::firstFrameMs, "first_frame_ms", "ms");
}
BENCHMARK(BM_StartupToFirstFrame)
    ->ArgNames({"w", "h"})
    ->Args({540, 960})
    ->Args({1080, 1920})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Peak resident size of 600 frames in a window: the game playing itself
// against clear+swap; three of each, alternating.
void BM_PeakResidentInAWindow(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    alternateWithFloor(state, 3, floorArgs(w, h, 600),
                       gameArgs(w, h, {"--autoplay", "--no-ads", "--frames", "600"}), true,
                       &ChildRun::peakMiB, "peak_MiB", "MiB");
}
BENCHMARK(BM_PeakResidentInAWindow)
    ->ArgNames({"w", "h"})
    ->Args({540, 960})
    ->Args({1080, 1920})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void reportAllocations(benchmark::State& state, const bench::AllocationCounts& c, int frames) {
    state.counters["mallocs_per_frame"] = static_cast<double>(c.mallocs) / frames;
    state.counters["main_thread_per_frame"] = static_cast<double>(c.mainThreadMallocs) / frames;
    state.counters["new_per_frame"] = static_cast<double>(c.news) / frames;
    state.counters["own_per_frame"] = static_cast<double>(c.own) / frames;
}

constexpr int kAllocationFrames = 1000;

// Heap allocations per frame of clear+swap at 540x960.
void BM_AllocationsPerFrameFloor(benchmark::State& state) {
    bench::AllocationCounts::markMainThread();
    std::unique_ptr<engine::SdlPlatform> platform;
    try {
        platform = std::make_unique<engine::SdlPlatform>(windowOptions(540, 960, 0));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    int dw = 0;
    int dh = 0;
    SDL_GL_GetDrawableSize(platform->window(), &dw, &dh);
    for (int i = 0; i < 60; ++i) {
        floorFrame(platform->window(), dw, dh);
    }
    bench::AllocationCounts counted;
    bench::AllocationCounts::attribute(true);
    for (auto _ : state) {
        const auto before = bench::AllocationCounts::now();
        for (int i = 0; i < kAllocationFrames; ++i) {
            floorFrame(platform->window(), dw, dh);
        }
        counted = bench::AllocationCounts::now() - before;
    }
    bench::AllocationCounts::attribute(false);
    reportAllocations(state, counted, kAllocationFrames);
}
BENCHMARK(BM_AllocationsPerFrameFloor)->Iterations(1)->Unit(benchmark::kMillisecond);

// The window's platform, counting the allocations made while it draws a
// frame (its renderer and the GL driver under it) apart from the rest.
class CountingPlatform final : public engine::Platform {
public:
    explicit CountingPlatform(engine::SdlPlatform& inner) : inner_(inner) {}
    void pollInput(engine::Input& input) override { inner_.pollInput(input); }
    double frameSeconds() override { return inner_.frameSeconds(); }
    double realtimeSeconds() override { return inner_.realtimeSeconds(); }
    [[nodiscard]] glm::ivec2 screenSize() const override { return inner_.screenSize(); }
    [[nodiscard]] engine::EdgeInsets safeAreaInsets() const override { return inner_.safeAreaInsets(); }
    [[nodiscard]] bool wantsRenderFrame() const override { return inner_.wantsRenderFrame(); }
    void render(const engine::RenderFrame& frame) override {
        const auto before = bench::AllocationCounts::now();
        inner_.render(frame);
        const auto spent = bench::AllocationCounts::now() - before;
        inRender.mallocs += spent.mallocs;
        inRender.mainThreadMallocs += spent.mainThreadMallocs;
        inRender.news += spent.news;
        inRender.own += spent.own;
    }
    [[nodiscard]] std::optional<engine::RgbImage> readScreen() override { return inner_.readScreen(); }
    [[nodiscard]] engine::AudioBackend& audio() override { return inner_.audio(); }
    engine::UrlHandoff openUrl(const std::string& url) override { return inner_.openUrl(url); }
    [[nodiscard]] std::vector<engine::UrlResult> finishedUrls() override { return inner_.finishedUrls(); }
    [[nodiscard]] bool closeRequested() const override { return inner_.closeRequested(); }
    [[nodiscard]] engine::RuntimePlatform runtimePlatform() const override {
        return inner_.runtimePlatform();
    }

    bench::AllocationCounts inRender;

private:
    engine::SdlPlatform& inner_;
};

// Heap allocations per frame over 300 frames of a run in a 540x960 window at
// 60 frames a second (four steps each), of them those made while the
// platform draws the frame, and of all those the game's own code made (not
// the GL driver, X11 or SDL): own_per_frame, which is 0 in steady play.
void BM_AllocationsPerFrameWindowedRun(benchmark::State& state) {
    constexpr int kFrames = 300;
    bench::AllocationCounts::markMainThread();
    std::unique_ptr<engine::SdlPlatform> window;
    try {
        engine::SdlPlatformOptions options = windowOptions(540, 960, 0);
        options.uncapped = false;
        options.drivenRate = 60.0;
        window = std::make_unique<engine::SdlPlatform>(options);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    auto platform = std::make_unique<CountingPlatform>(*window);
    Game game(*platform);
    if (!game.warmUp(300)) {
        state.SkipWithError("no run started");
        return;
    }
    bench::AllocationCounts counted;
    bench::AllocationCounts::attribute(true);
    for (auto _ : state) {
        platform->inRender = {};
        const auto before = bench::AllocationCounts::now();
        for (int i = 0; i < kFrames; ++i) {
            game.world().tick();
        }
        counted = bench::AllocationCounts::now() - before;
    }
    bench::AllocationCounts::attribute(false);
    reportAllocations(state, counted, kFrames);
    state.counters["in_run"] = game.inRun() ? 1 : 0;
    state.counters["drawing_mallocs_per_frame"] = static_cast<double>(platform->inRender.mallocs) / kFrames;
    state.counters["drawing_new_per_frame"] = static_cast<double>(platform->inRender.news) / kFrames;
    state.counters["drawing_own_per_frame"] = static_cast<double>(platform->inRender.own) / kFrames;
}
BENCHMARK(BM_AllocationsPerFrameWindowedRun)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same headless (no render frame built), at 60 frames a second.
void BM_AllocationsPerFrameHeadlessRun(benchmark::State& state) {
    bench::AllocationCounts::markMainThread();
    engine::HeadlessPlatform platform;
    Game game(platform);
    if (!game.warmUp(300)) {
        state.SkipWithError("no run started");
        return;
    }
    bench::AllocationCounts counted;
    bench::AllocationCounts::attribute(true);
    for (auto _ : state) {
        const auto before = bench::AllocationCounts::now();
        for (int i = 0; i < kAllocationFrames; ++i) {
            game.world().tick();
        }
        counted = bench::AllocationCounts::now() - before;
    }
    bench::AllocationCounts::attribute(false);
    reportAllocations(state, counted, kAllocationFrames);
    state.counters["in_run"] = game.inRun() ? 1 : 0;
}
BENCHMARK(BM_AllocationsPerFrameHeadlessRun)->Iterations(1)->Unit(benchmark::kMillisecond);

// Resident size of this process in MiB, from /proc.
double residentMiB() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    long resident = 0;
    if (f != nullptr) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Six platform lifetimes in a row at 1080x1920, each drawing 60 frames of
// the game (anti-aliasing as chosen, and 4x): what each one leaves resident, and its frame rate. Both stay
// flat when a platform takes everything of its own away with it.
void BM_PlatformLifetimes(benchmark::State& state) {
    constexpr int kLifetimes = 6;
    std::vector<double> resident;
    std::vector<double> fps;
    for (auto _ : state) {
        for (int i = 0; i < kLifetimes; ++i) {
            try {
                engine::SdlPlatform platform(windowOptions(1080, 1920, static_cast<int>(state.range(0))));
                Game game(platform);
                game.warmUp(30);
                const auto t = Clock::now();
                for (int f = 0; f < 60; ++f) {
                    game.world().tick();
                }
                fps.push_back(60.0 / secondsSince(t));
            } catch (const std::exception& e) {
                state.SkipWithError(e.what());
                return;
            }
            resident.push_back(residentMiB());
        }
    }
    for (int i = 0; i < kLifetimes; ++i) {
        state.counters[fmt::format("rss_after_{}_MiB", i + 1)] = resident[static_cast<std::size_t>(i)];
    }
    state.counters["kept_per_lifetime_MiB"] = (resident.back() - resident.front()) / (kLifetimes - 1);
    state.counters["fps_first"] = fps.front();
    state.counters["fps_last"] = fps.back();
}
BENCHMARK(BM_PlatformLifetimes)
    ->ArgName("msaa")
    ->Arg(-1)
    ->Arg(4)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    gSelf = std::filesystem::canonical("/proc/self/exe").string();
    if (argc == 5 && std::strcmp(argv[1], "--floor") == 0) {
        return floorProcess(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all("/tmp/glintway-bench-render-" + std::to_string(::getpid()), ec);
    return 0;
}
