#include "tween/swayLine.hpp"

#include "engine/World.hpp"
#include "platform/headless/HeadlessPlatform.hpp"

#include <benchmark/benchmark.h>

#include <glm/vec3.hpp>

#include <malloc.h>

#include <chrono>

#include <fstream>
#include <vector>

using glintway::swayLine;

namespace {

// Resident set size in KiB, from /proc/self/statm (second field, in pages).
double residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * 4.0;
}

// Heap bytes in use, in KiB: what the program holds, whatever the allocator
// keeps mapped from an earlier peak.
double heapInUseKiB() {
    return static_cast<double>(mallinfo2().uordblks) / 1024.0;
}

// Resident size once the allocator has handed its free pages back.
double trimmedResidentKiB() {
    malloc_trim(0);
    return residentKiB();
}

// The floor of the figure below: 10,000 plain components that each move
// their object along the same curve (easeOutQuad, one call per axis) with
// nothing else. Measured first; the tween benchmark reports itself against it.
class PlainMove : public engine::Component {
public:
    glm::vec3 start{0.0f};
    glm::vec3 change{0.0f};
    float time = 0.0f;
    float duration = 1.0e6f;
    void onFrame() override {
        time += world().deltaTime();
        transform().setPosition(glm::vec3(swayLine::easeOutQuad(time, start.x, change.x, duration),
                                          swayLine::easeOutQuad(time, start.y, change.y, duration),
                                          swayLine::easeOutQuad(time, start.z, change.z, duration)));
    }
};

double gPlainMoveSeconds = 0.0;

void BM_Advance10000PlainCurveComponents(benchmark::State& state) {
    // One tick is one fixed step: every component moves once.
    engine::HeadlessPlatform platform(engine::World::kStepSeconds);
    engine::World world(platform);
    for (int i = 0; i < 10000; ++i) {
        auto& o = world.createObject("tile");
        auto& m = o.addComponent<PlainMove>();
        m.start = glm::vec3(static_cast<float>(i), 0.0f, 0.0f);
        m.change = glm::vec3(0.0f, -3.0f, 1.0f);
    }
    world.tick();
    world.tick();
    const auto t = std::chrono::steady_clock::now();
    for (auto _ : state) {
        world.tick();
    }
    gPlainMoveSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count() /
                        static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Advance10000PlainCurveComponents)->Unit(benchmark::kMicrosecond);

// 10,000 move tweens running at once, all advanced by one step.
void BM_Advance10000MoveTweens(benchmark::State& state) {
    // One tick is one fixed step: every tween advances once.
    engine::HeadlessPlatform platform(engine::World::kStepSeconds);
    engine::World world(platform);
    for (int i = 0; i < 10000; ++i) {
        auto& o = world.createObject("tile");
        o.transform().setPosition(glm::vec3(static_cast<float>(i), 0.0f, 0.0f));
        swayLine::MoveTo(o, swayLine::Params({"position", glm::vec3(static_cast<float>(i), -3.0f, 1.0f),
                                              "duration", 1.0e6f, "easeType", "easeOutQuad"}));
    }
    world.tick();
    world.tick(); // every tween has captured its start and runs from here on
    const auto t = std::chrono::steady_clock::now();
    for (auto _ : state) {
        world.tick();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count() /
                           static_cast<double>(state.iterations());
    if (gPlainMoveSeconds > 0.0) {
        state.counters["x_floor"] = seconds / gPlainMoveSeconds;
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    state.counters["per_tween"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 10000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Advance10000MoveTweens)->Unit(benchmark::kMicrosecond);

// One MoveTo request as the game makes it: the table, then the request.
// Requests a second, and the time of one request.
void reportPerRequest(benchmark::State& state, int batch) {
    state.SetItemsProcessed(state.iterations() * batch);
    state.counters["per_request"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * batch,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MoveToRequest(benchmark::State& state) {
    constexpr int kBatch = 1000;
    engine::HeadlessPlatform platform;
    engine::World world(platform);
    auto& manager = world.createObject("GameManager");
    for (auto _ : state) {
        state.PauseTiming();
        auto& o = world.createObject("PlayerAvatarCube");
        state.ResumeTiming();
        for (int i = 0; i < kBatch; ++i) {
            swayLine::MoveTo(o, swayLine::Params({"position", glm::vec3(1.0f, 0.0f, static_cast<float>(i)),
                                                  "duration", 0.3f, "easeType", "easeNone", "onComplete",
                                                  "OnPlayerMoveComplete", "onCompleteTarget", manager}));
        }
        state.PauseTiming();
        world.destroy(o);
        world.tick();
        state.ResumeTiming();
    }
    reportPerRequest(state, kBatch);
}
BENCHMARK(BM_MoveToRequest)->Unit(benchmark::kMicrosecond);

// The request alone, its table made beforehand.
void BM_MoveToWithPrebuiltTable(benchmark::State& state) {
    constexpr int kBatch = 1000;
    engine::HeadlessPlatform platform;
    engine::World world(platform);
    auto& manager = world.createObject("GameManager");
    std::vector<glintway::TweenTable> tables;
    for (auto _ : state) {
        state.PauseTiming();
        auto& o = world.createObject("PlayerAvatarCube");
        tables.clear();
        for (int i = 0; i < kBatch; ++i) {
            tables.push_back(
                swayLine::Params({"position", glm::vec3(1.0f, 0.0f, static_cast<float>(i)), "duration", 0.3f,
                                  "onComplete", "OnPlayerMoveComplete", "onCompleteTarget", manager}));
        }
        state.ResumeTiming();
        for (const auto& t : tables) {
            swayLine::MoveTo(o, t);
        }
        state.PauseTiming();
        world.destroy(o);
        world.tick();
        state.ResumeTiming();
    }
    reportPerRequest(state, kBatch);
}
BENCHMARK(BM_MoveToWithPrebuiltTable)->Unit(benchmark::kMicrosecond);

void BM_GenerateID(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(swayLine::GenerateID());
    }
}
BENCHMARK(BM_GenerateID);

// 1,000,000 requests run to completion and removal, 1,000 a frame spread
// over 1,000 objects; memory after the first 100,000 and after all of them.
// At 1,000 requests a frame some 64,000 components are alive at the peak (each
// stays a second after it ends); the raw resident size keeps whatever the
// allocator retained from such peaks, so the heap in use and the resident size
// after a trim are reported beside it.
void BM_ResidentMemoryAfterAMillionCompletedRequests(benchmark::State& state) {
    for (auto _ : state) {
        const double before = residentKiB();
        engine::HeadlessPlatform platform;
        engine::World world(platform);
        std::vector<engine::GameObject*> objects;
        for (int i = 0; i < 1000; ++i) {
            objects.push_back(&world.createObject("tile"));
        }
        long requests = 0;
        auto run = [&](int frames) {
            for (int f = 0; f < frames; ++f) {
                for (engine::GameObject* o : objects) {
                    swayLine::MoveTo(
                        *o, swayLine::Params({"position", glm::vec3(0.0f, static_cast<float>(f), 0.0f),
                                              "duration", 0.01f}));
                    ++requests;
                }
                world.tick();
            }
            // Drain: every tween completes and its component goes a second later.
            for (int f = 0; f < 70; ++f) {
                world.tick();
            }
        };
        run(100);
        const double warm = residentKiB();
        const double warmHeap = heapInUseKiB();
        const double warmTrimmed = trimmedResidentKiB();
        const std::size_t liveAfterWarm = world.liveComponentCount();
        run(900);
        const double after = residentKiB();
        const double afterHeap = heapInUseKiB();
        const double afterTrimmed = trimmedResidentKiB();
        state.counters["requests"] = static_cast<double>(requests);
        state.counters["rss_before_kib"] = before;
        state.counters["rss_after_100k_kib"] = warm;
        state.counters["rss_after_1m_kib"] = after;
        state.counters["rss_trimmed_after_100k_kib"] = warmTrimmed;
        state.counters["rss_trimmed_after_1m_kib"] = afterTrimmed;
        state.counters["heap_after_100k_kib"] = warmHeap;
        state.counters["heap_after_1m_kib"] = afterHeap;
        state.counters["live_components_after_100k"] = static_cast<double>(liveAfterWarm);
        state.counters["live_components_after_1m"] = static_cast<double>(world.liveComponentCount());
    }
}
BENCHMARK(BM_ResidentMemoryAfterAMillionCompletedRequests)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
