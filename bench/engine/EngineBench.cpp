#include "engine/Button.hpp"
#include "engine/Canvas.hpp"
#include "engine/CanvasGroup.hpp"
#include "engine/Image.hpp"
#include "engine/Outline.hpp"
#include "engine/RectTransform.hpp"
#include "engine/Text.hpp"
#include "engine/World.hpp"
#include "platform/headless/HeadlessPlatform.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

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

void addObjectsWith3Components(engine::World& world, int count) {
    for (int i = 0; i < count; ++i) {
        auto& o = world.createObject("object");
        o.addComponent<Spinner>();
        o.addComponent<Counter>();
        o.addComponent<Spinner>();
    }
}

// One display frame at 60 Hz (four fixed steps) of a world of 1,000 objects
// with 3 components each.
void BM_FrameOf1000ObjectsWith3Components(benchmark::State& state) {
    engine::HeadlessPlatform platform;
    engine::World world(platform);
    addObjectsWith3Components(world, 1000);
    world.tick();
    for (auto _ : state) {
        world.tick();
    }
    state.SetItemsProcessed(state.iterations() * 3000 * world.stepsLastFrame());
    state.counters["steps_per_frame"] = world.stepsLastFrame();
}
BENCHMARK(BM_FrameOf1000ObjectsWith3Components)->Unit(benchmark::kMicrosecond);

// The same world, one fixed step per display frame.
void BM_StepOf1000ObjectsWith3Components(benchmark::State& state) {
    engine::HeadlessPlatform platform(engine::World::kStepSeconds);
    engine::World world(platform);
    addObjectsWith3Components(world, 1000);
    world.tick();
    for (auto _ : state) {
        world.tick();
    }
    state.SetItemsProcessed(state.iterations() * 3000);
    state.counters["steps_per_frame"] = world.stepsLastFrame();
}
BENCHMARK(BM_StepOf1000ObjectsWith3Components)->Unit(benchmark::kMicrosecond);

// The floor of the two above: the same work done by 3,000 plain objects
// (one allocation each, like components) called through a list of base
// pointers: onFrame of every one, then onAfterFrame of every one, per step.
struct PlainBase {
    virtual ~PlainBase() = default;
    virtual void onFrame() {}
    virtual void onAfterFrame() {}
};
struct PlainSpinner final : PlainBase {
    const float* dt = nullptr;
    float angle = 0.0f;
    void onFrame() override { angle += *dt; }
};
struct PlainCounter final : PlainBase {
    int n = 0;
    void onFrame() override { ++n; }
    void onAfterFrame() override { --n; }
};

void BM_PlainCallsOf1000ObjectsWith3Components(benchmark::State& state) {
    const int steps = static_cast<int>(state.range(0));
    float dt = 1.0f / 240.0f;
    std::vector<std::unique_ptr<PlainBase>> objects;
    for (int i = 0; i < 1000; ++i) {
        auto a = std::make_unique<PlainSpinner>();
        a->dt = &dt;
        objects.push_back(std::move(a));
        objects.push_back(std::make_unique<PlainCounter>());
        auto b = std::make_unique<PlainSpinner>();
        b->dt = &dt;
        objects.push_back(std::move(b));
    }
    for (auto _ : state) {
        for (int s = 0; s < steps; ++s) {
            for (auto& o : objects) {
                o->onFrame();
            }
            for (auto& o : objects) {
                o->onAfterFrame();
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 3000 * steps);
}
BENCHMARK(BM_PlainCallsOf1000ObjectsWith3Components)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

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

// A menu-like user interface: on a canvas, 8 panels (a group each), each with
// 6 buttons (an image, a label with an outline) and a title, and as many
// hidden screens of the same size that are never shown.
struct MenuScene {
    std::vector<engine::RectTransform*> panels;
};

MenuScene buildMenu(engine::World& world) {
    MenuScene menu;
    auto& canvas = world.createObject("Canvas");
    canvas.addComponent<engine::Canvas>();
    auto element = [&world](const char* name, engine::GameObject& parent, glm::vec2 at, glm::vec2 size) {
        auto& o = world.createObject(name, &parent);
        auto& rt = o.addComponent<engine::RectTransform>();
        rt.anchoredPosition = at;
        rt.sizeDelta = size;
        return &o;
    };
    for (int screen = 0; screen < 16; ++screen) {
        engine::GameObject* panel = element("Panel", canvas, {0.0f, 0.0f}, {1000.0f, 1800.0f});
        panel->addComponent<engine::CanvasGroup>();
        panel->addComponent<engine::Image>().color = engine::Color(0.1f, 0.1f, 0.2f, 0.8f);
        engine::GameObject* title = element("Title", *panel, {0.0f, 700.0f}, {900.0f, 200.0f});
        title->addComponent<engine::Text>().text = "Title";
        for (int b = 0; b < 6; ++b) {
            engine::GameObject* button =
                element("Button", *panel, {0.0f, 400.0f - 200.0f * static_cast<float>(b)}, {600.0f, 160.0f});
            button->addComponent<engine::Image>();
            button->addComponent<engine::Button>();
            engine::GameObject* label = element("Label", *button, {0.0f, 0.0f}, {560.0f, 120.0f});
            label->addComponent<engine::Text>().text = "Play";
            label->addComponent<engine::Outline>();
        }
        if (screen >= 8) {
            panel->setActive(false);
        }
        menu.panels.push_back(panel->getComponent<engine::RectTransform>());
    }
    return menu;
}

// One display frame at 60 Hz of that menu, headless, nothing moving: the
// kept layout is checked, not built.
void BM_UiMenuFrameStill(benchmark::State& state) {
    engine::HeadlessPlatform platform;
    engine::World world(platform);
    (void)buildMenu(world);
    world.tick();
    const std::uint64_t builds = world.uiLayoutBuilds();
    for (auto _ : state) {
        world.tick();
    }
    state.counters["layouts_per_frame"] =
        static_cast<double>(world.uiLayoutBuilds() - builds) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UiMenuFrameStill)->Unit(benchmark::kMicrosecond);

// The same with one panel sliding every step (a new layout each step), and
// with the render frame built too (as a window does).
void BM_UiMenuFrameSliding(benchmark::State& state) {
    engine::HeadlessPlatform platform;
    platform.setRenderFrames(state.range(0) != 0);
    engine::World world(platform);
    const MenuScene menu = buildMenu(world);
    world.tick();
    const std::uint64_t builds = world.uiLayoutBuilds();
    float x = 0.0f;
    struct Slider : engine::Component {
        engine::RectTransform* panel = nullptr;
        float* x = nullptr;
        void onFrame() override { panel->anchoredPosition.x = (*x += 1.0f); }
    };
    auto& slider = world.createObject("Slider").addComponent<Slider>();
    slider.panel = menu.panels[0];
    slider.x = &x;
    for (auto _ : state) {
        world.tick();
    }
    state.counters["layouts_per_frame"] =
        static_cast<double>(world.uiLayoutBuilds() - builds) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UiMenuFrameSliding)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
