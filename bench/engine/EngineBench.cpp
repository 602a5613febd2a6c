#include "engine/World.hpp"
#include "platform/headless/HeadlessPlatform.hpp"

#include <benchmark/benchmark.h>

namespace {

class Spinner : public engine::Component {
public:
    float angle = 0.0f;
    void onFrame() override { angle += world().deltaTime(); }
};

class Counter : public engine::Component {
public:
    int n = 0;
    void onFrame() override { ++n; }
    void onAfterFrame() override { --n; }
};

class Waiter : public engine::Component {
public:
    long resumes = 0;
    engine::ResumableTask loop() {
        for (;;) {
            co_await engine::nextFrame();
            ++resumes;
        }
    }
};

// One frame of a world of 1,000 objects with 3 components each.
void BM_FrameOf1000ObjectsWith3Components(benchmark::State& state) {
    engine::HeadlessPlatform platform;
    engine::World world(platform);
    for (int i = 0; i < 1000; ++i) {
        auto& o = world.createObject("object");
        o.addComponent<Spinner>();
        o.addComponent<Counter>();
        o.addComponent<Spinner>();
    }
    world.tick();
    for (auto _ : state) {
        world.tick();
    }
    state.SetItemsProcessed(state.iterations() * 3000);
}
BENCHMARK(BM_FrameOf1000ObjectsWith3Components)->Unit(benchmark::kMicrosecond);

// 10,000 tasks waiting for the next frame, all resumed in one frame.
void BM_Resume10000Tasks(benchmark::State& state) {
    engine::HeadlessPlatform platform;
    engine::World world(platform);
    auto& o = world.createObject("waiters");
    auto& w = o.addComponent<Waiter>();
    for (int i = 0; i < 10000; ++i) {
        w.startTask(w.loop());
    }
    for (auto _ : state) {
        world.tick();
    }
    benchmark::DoNotOptimize(w.resumes);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Resume10000Tasks)->Unit(benchmark::kMicrosecond);

// Instantiate of a 5-object prefab (root and four children, a component each).
void BM_Instantiate5ObjectPrefab(benchmark::State& state) {
    engine::HeadlessPlatform platform;
    engine::World world(platform);
    auto& prefab = world.createPrefab("tile");
    prefab.addComponent<Spinner>();
    for (const char* name : {"a", "b", "c", "d"}) {
        world.createObject(name, &prefab).addComponent<Counter>();
    }
    int made = 0;
    for (auto _ : state) {
        auto& copy = world.instantiate(prefab, {1, 0, 0}, glm::quat(1, 0, 0, 0));
        benchmark::DoNotOptimize(&copy);
        if (++made == 1000) {
            state.PauseTiming();
            for (std::size_t i = 0; i < world.rootCount(); ++i) {
                world.destroy(world.root(i));
            }
            world.tick();
            made = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_Instantiate5ObjectPrefab)->Unit(benchmark::kMicrosecond);

} // namespace
