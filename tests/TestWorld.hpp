#pragma once

#include "engine/World.hpp"
#include "platform/headless/HeadlessPlatform.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

namespace engine {

// GoogleTest fixture: a headless world stepped with a fixed display frame
// time (1/60 s: four fixed steps a frame), an in-memory preferences store and
// a fixed random seed.
class TestWorld : public ::testing::Test {
protected:
    static constexpr double kFrame = 1.0 / 60.0;

    TestWorld() { reset(); }

    // Builds a fresh world (for tests that need non-default options).
    void reset(WorldOptions options = defaultOptions()) {
        world_.reset();
        platform_ = std::make_unique<HeadlessPlatform>(frame_);
        world_ = std::make_unique<World>(*platform_, std::move(options));
    }

    static WorldOptions defaultOptions() {
        WorldOptions o;
        o.randomSeed = 12345;
        o.paths.persistentDataPath = scratchFolder().string();
        return o;
    }

    // A data folder of this test process, removed when the fixture ends.
    static std::filesystem::path scratchFolder() {
        return std::filesystem::temp_directory_path() / ("glintway-test-" + std::to_string(::getpid()));
    }

    // From now on one tick is one fixed step (for tests of what happens step
    // by step).
    void stepPerTick() {
        frame_ = World::kStepSeconds;
        platform_->setFrameSeconds(frame_);
    }

    World& world() { return *world_; }
    HeadlessPlatform& platform() { return *platform_; }

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            world_->tick();
        }
    }
    // Steps as many frames as fit in `seconds` (rounded up).
    void stepSeconds(double seconds) {
        const auto frames = static_cast<int>(std::ceil(seconds / frame_ - 1e-6));
        step(frames);
    }
    // Steps until `done` holds; false when `maxFrames` pass first.
    bool stepUntil(const std::function<bool()>& done, int maxFrames) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) {
                return true;
            }
            step();
        }
        return done();
    }

    double frame_ = kFrame;
    // Destroyed in this order: world first, then the platform it uses.
    std::unique_ptr<HeadlessPlatform> platform_;
    std::unique_ptr<World> world_;

    ~TestWorld() override {
        world_.reset();
        std::error_code ec;
        std::filesystem::remove_all(scratchFolder(), ec);
    }
};

} // namespace engine
