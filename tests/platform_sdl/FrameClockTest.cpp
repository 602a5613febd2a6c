#include "platform/sdl/FrameClock.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace engine {
namespace {

// A clock in microseconds whose sleeps wake `oversleep` late, as a
// desktop's do; frames take `work` each unless a test says otherwise.
struct FakeTime {
    std::uint64_t now = 1'000'000;
    double oversleep = 0.0013;
    int sleeps = 0;

    FrameClock clock() {
        FrameClock::Source s;
        s.counter = [this] {
            return now;
        };
        s.frequency = 1'000'000;
        s.sleep = [this](double seconds) {
            ++sleeps;
            advance(seconds + oversleep);
        };
        return FrameClock(s);
    }
    void advance(double seconds) { now += static_cast<std::uint64_t>(seconds * 1e6); }
};

// One frame as the platform runs it: the wait before the input, the frame
// time, then the frame's own work.
double frame(FrameClock& clock, FakeTime& time, double work) {
    (void)clock.waitForCap();
    const double dt = clock.nextFrame();
    time.advance(work);
    return dt;
}

TEST(FrameClock, ACapOfNGivesNFramesASecondThoughEverySleepWakesLate) {
    FakeTime time;
    FrameClock clock = time.clock();
    clock.setCap(120.0);
    const std::uint64_t start = time.now;
    constexpr int kFrames = 1200;
    for (int i = 0; i < kFrames; ++i) {
        (void)frame(clock, time, i % 3 == 0 ? 0.006 : 0.002);
    }
    const double seconds = static_cast<double>(time.now - start) / 1e6;
    // 1,200 frames at 120 a second: ten seconds, give or take the last frame.
    EXPECT_NEAR(static_cast<double>(kFrames) / seconds, 120.0, 0.2);
}

TEST(FrameClock, ALateFrameIsMadeUpAndAStallStartsTheCountAgain) {
    FakeTime time;
    time.oversleep = 0.0;
    FrameClock clock = time.clock();
    clock.setCap(100.0);
    for (int i = 0; i < 10; ++i) {
        EXPECT_NEAR(frame(clock, time, 0.004), i == 0 ? 1.0 / 60.0 : 0.010, 1e-5) << i;
    }
    // 4 ms late: this frame is 14 ms, the next only 6, and the rhythm holds.
    EXPECT_NEAR(frame(clock, time, 0.014), 0.010, 1e-5);
    EXPECT_NEAR(frame(clock, time, 0.004), 0.014, 1e-5);
    EXPECT_NEAR(frame(clock, time, 0.004), 0.006, 1e-5);
    EXPECT_NEAR(frame(clock, time, 0.004), 0.010, 1e-5);
    // A stall of 50 ms is not made up by a burst of frames with no wait.
    EXPECT_NEAR(frame(clock, time, 0.050), 0.010, 1e-5);
    EXPECT_NEAR(frame(clock, time, 0.004), 0.050, 1e-5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(frame(clock, time, 0.004), 0.010, 1e-5) << i;
    }
}

TEST(FrameClock, WaitsOncePerFrameAndNeverWithoutACap) {
    FakeTime time;
    FrameClock clock = time.clock();
    for (int i = 0; i < 20; ++i) {
        (void)frame(clock, time, 0.001);
    }
    EXPECT_EQ(time.sleeps, 0);
    clock.setCap(60.0);
    (void)frame(clock, time, 0.001); // the first capped frame starts the count
    (void)clock.waitForCap();
    const int sleeps = time.sleeps;
    EXPECT_GT(sleeps, 0);
    // A second wait in the same frame, and the frame time, return at once.
    (void)clock.waitForCap();
    (void)clock.nextFrame();
    EXPECT_EQ(time.sleeps, sleeps);
}

} // namespace
} // namespace engine
