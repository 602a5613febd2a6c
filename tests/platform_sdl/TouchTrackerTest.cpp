/*
 * Plays finger events frame by frame through a TouchTracker and checks the touches and the pointer
 * that Input then reports. Each frame keeps one order: Input ends its last step, the tracker
 * begins its frame, the events arrive, and the tracker's touches are handed to Input. The tracker
 * and the input live as long as the test, so a finger put down in one frame is still there in the
 * next. A touch has one phase per frame, which is why several events in one frame can take more
 * than one frame to report.
 */
#include "platform/sdl/TouchTracker.hpp"

#include "engine/Input.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace engine {
namespace {

// One frame of the platform: the last step clears the edges, then the frame's finger events.
class TouchTrackerTest : public ::testing::Test {
protected:
    // The order matters. A waiting finger can press in a frame without events, so the old edges
    // have to be gone before the tracker begins the frame. The touches are handed over last, so
    // that they include this frame's events.
    template <class Events>
    void frame(Events&& events) {
        input.endStep();
        tracker.beginFrame(input);
        events();
        input.setTouches(tracker.touches());
    }
    // Lets a frame pass without events, as when a finger rests or a finished touch is due to
    // disappear.
    void frame() {
        frame([] {});
    }

    // Looks the finger up by id, so the order of the touches does not matter. A missing finger
    // fails the test at once, and the value returned after that only lets the test run on.
    [[nodiscard]] TouchPhase phaseOf(std::int64_t id) const {
        for (int i = 0; i < input.touchCount(); ++i) {
            if (input.touch(i).fingerId == id) {
                return input.touch(i).phase;
            }
        }
        ADD_FAILURE() << "finger " << id << " not reported";
        return TouchPhase::Cancelled;
    }

    TouchTracker tracker;
    Input input;
};

TEST_F(TouchTrackerTest, AFingerGoesThroughItsPhases) {
    frame([&] { tracker.fingerDown(7, {10, 20}, input); });
    EXPECT_EQ(phaseOf(7), TouchPhase::Began);
    frame();
    EXPECT_EQ(phaseOf(7), TouchPhase::Stationary);
    frame([&] { tracker.fingerMove(7, {15, 25}, input); });
    EXPECT_EQ(phaseOf(7), TouchPhase::Moved);
    EXPECT_EQ(input.touch(0).position, glm::vec2(15, 25));
    frame([&] { tracker.fingerUp(7, {16, 26}, input); });
    EXPECT_EQ(phaseOf(7), TouchPhase::Ended);
    // A lifted finger is reported as Ended for one frame and is gone in the next.
    frame();
    EXPECT_EQ(input.touchCount(), 0);
}

// Began wins over Moved within the first frame, but the position is already the latest one, (5, 5)
// and not (0, 0).
TEST_F(TouchTrackerTest, MovesInTheFirstFrameStillReportBegan) {
    frame([&] {
        tracker.fingerDown(1, {0, 0}, input);
        tracker.fingerMove(1, {5, 5}, input);
    });
    EXPECT_EQ(phaseOf(1), TouchPhase::Began);
    EXPECT_EQ(input.touch(0).position, glm::vec2(5, 5));
}

// The two phases are spread over two frames, Began and then Ended. Both pointer edges belong to
// the first frame and must not come again with the late Ended.
TEST_F(TouchTrackerTest, ATapWithinOneFrameIsNotLost) {
    frame([&] {
        tracker.fingerDown(3, {40, 50}, input);
        tracker.fingerUp(3, {40, 50}, input);
    });
    EXPECT_EQ(phaseOf(3), TouchPhase::Began);
    EXPECT_TRUE(input.pointerWentDown());
    EXPECT_TRUE(input.pointerWentUp());
    frame();
    EXPECT_EQ(phaseOf(3), TouchPhase::Ended);
    EXPECT_FALSE(input.pointerWentDown());
    EXPECT_FALSE(input.pointerWentUp());
    frame();
    EXPECT_EQ(input.touchCount(), 0);
}

// Phones give a lifted finger's id to the next one, even within one frame:
// the new finger begins as soon as the id is free, and its press is not lost.
TEST_F(TouchTrackerTest, AFingerLandingWithATakenIdBeginsOnceTheIdIsFree) {
    // The events of one frame and what Input has to report once that frame is over.
    struct Step {
        std::vector<std::pair<char, glm::vec2>> events; // 'd'own, 'm'ove, 'u'p of finger 0
        std::optional<TouchPhase> phase;                // finger 0 as reported; none: not reported
        bool wentDown;
        bool wentUp;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // A finger that lands on a taken id waits until the old touch has been reported as Ended. In
    // the first case, frame two lifts the old finger and puts down the new one: it reports Ended
    // with the up edge, and frame three reports Began with the down edge, without any event of its
    // own. A second down without an up ends the old touch in the same way. If the waiting finger
    // has already lifted, both of its edges come in the frame where it begins.
    const std::vector<Case> cases{
        {"up and down again in one frame",
         {{{{'d', {1, 1}}}, TouchPhase::Began, true, false},
          {{{'u', {1, 1}}, {'d', {5, 5}}}, TouchPhase::Ended, false, true},
          {{}, TouchPhase::Began, true, false},
          {{{'u', {5, 5}}}, TouchPhase::Ended, false, true},
          {{}, std::nullopt, false, false}}},
        {"a tap, then the id again, in one frame",
         {{{{'d', {1, 1}}, {'u', {1, 1}}, {'d', {5, 5}}}, TouchPhase::Began, true, true},
          {{}, TouchPhase::Ended, false, false},
          {{}, TouchPhase::Began, true, false}}},
        {"a lost up event",
         {{{{'d', {1, 1}}}, TouchPhase::Began, true, false},
          {{{'d', {5, 5}}}, TouchPhase::Ended, false, true},
          {{{'m', {6, 6}}}, TouchPhase::Began, true, false}}},
        {"the waiting finger lifts before it begins",
         {{{{'d', {1, 1}}}, TouchPhase::Began, true, false},
          {{{'u', {1, 1}}, {'d', {5, 5}}, {'u', {5, 5}}}, TouchPhase::Ended, false, true},
          {{}, TouchPhase::Began, true, true},
          {{}, TouchPhase::Ended, false, false},
          {{}, std::nullopt, false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Some cases end with the finger still down, so each one starts from a new tracker and a
        // new input.
        tracker = TouchTracker();
        input = Input();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& step = c.steps[i];
            frame([&] {
                for (const auto& [kind, at] : step.events) {
                    kind == 'd'   ? tracker.fingerDown(0, at, input)
                    : kind == 'm' ? tracker.fingerMove(0, at, input)
                                  : tracker.fingerUp(0, at, input);
                }
            });
            if (step.phase) {
                // Stops the test when the count is wrong, since the next line reads the first
                // touch.
                ASSERT_EQ(input.touchCount(), 1);
                EXPECT_EQ(input.touch(0).phase, *step.phase);
            } else {
                EXPECT_EQ(input.touchCount(), 0);
            }
            EXPECT_EQ(input.pointerWentDown(), step.wentDown);
            EXPECT_EQ(input.pointerWentUp(), step.wentUp);
        }
    }
}

TEST_F(TouchTrackerTest, OnlyTheFirstFingerDrivesThePointer) {
    frame([&] { tracker.fingerDown(1, {10, 10}, input); });
    EXPECT_TRUE(input.pointerWentDown());
    EXPECT_EQ(input.pointerPosition(), glm::vec2(10, 10));

    // The second finger is listed as a touch, but neither its press nor its move reaches the
    // pointer.
    frame([&] {
        tracker.fingerDown(2, {90, 90}, input);
        tracker.fingerMove(2, {95, 95}, input);
    });
    EXPECT_EQ(input.touchCount(), 2);
    EXPECT_FALSE(input.pointerWentDown());
    EXPECT_EQ(input.pointerPosition(), glm::vec2(10, 10));

    frame([&] { tracker.fingerMove(1, {12, 14}, input); });
    EXPECT_EQ(input.pointerPosition(), glm::vec2(12, 14));
    EXPECT_TRUE(input.pointerHeld());

    // The first finger lifts: the pointer goes up although the second stays down,
    // and the second does not take the pointer over.
    frame([&] { tracker.fingerUp(1, {12, 14}, input); });
    EXPECT_TRUE(input.pointerWentUp());
    // Finger 2 is now the only one down, yet the pointer keeps the place where finger 1 left it,
    // (12, 14).
    frame([&] {
        tracker.fingerMove(2, {60, 60}, input);
        tracker.fingerUp(2, {60, 60}, input);
    });
    EXPECT_FALSE(input.pointerWentDown());
    EXPECT_FALSE(input.pointerWentUp());
    EXPECT_EQ(input.pointerPosition(), glm::vec2(12, 14));

    // A new finger once none is primary drives it again.
    frame([&] { tracker.fingerDown(5, {30, 30}, input); });
    EXPECT_TRUE(input.pointerWentDown());
    EXPECT_EQ(input.pointerPosition(), glm::vec2(30, 30));
}

TEST_F(TouchTrackerTest, CancelledFingersAreReportedOnceThenDropped) {
    frame([&] {
        tracker.fingerDown(1, {1, 1}, input);
        tracker.fingerDown(2, {2, 2}, input);
    });
    frame([&] { tracker.cancelAll(); });
    EXPECT_EQ(phaseOf(1), TouchPhase::Cancelled);
    EXPECT_EQ(phaseOf(2), TouchPhase::Cancelled);
    // With no primary finger left, the next finger to land can drive the pointer.
    EXPECT_FALSE(tracker.primaryFinger().has_value());
    // Late events of cancelled fingers change nothing.
    frame([&] {
        tracker.fingerMove(1, {9, 9}, input);
        tracker.fingerUp(2, {9, 9}, input);
    });
    EXPECT_EQ(input.touchCount(), 0);
    EXPECT_FALSE(input.pointerWentUp());
}

// The events use (1, 1), which differs from the pointer's starting place, so a move let through by
// mistake would show.
TEST_F(TouchTrackerTest, EventsOfUnknownFingersAreIgnored) {
    frame([&] {
        tracker.fingerMove(42, {1, 1}, input);
        tracker.fingerUp(42, {1, 1}, input);
    });
    EXPECT_EQ(input.touchCount(), 0);
    EXPECT_FALSE(input.pointerWentUp());
    EXPECT_EQ(input.pointerPosition(), glm::vec2(0, 0));
}

} // namespace
} // namespace engine
