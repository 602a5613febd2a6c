/*
 * Checks how the coroutine tasks a component starts will wait, resume and end, measured in whole
 * simulation steps. A small component supplies the coroutines and leaves its evidence in a step
 * counter, a list of frame numbers and a string journal; the tests start tasks on it, advance the
 * world with step() and compare that evidence with exact counts. Tasks run on game time, so the
 * expected numbers follow from the step length and the time scale. An object's tasks are started
 * after reset(), since expected frame numbers count from a fresh world.
 */
#include "engine/World.hpp"
#include "tests/TestWorld.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using engine::ResumableTask;

namespace {

class Tasker : public engine::Component {
public:
    // Frame number seen at each resume; the first step after a fresh start reads as 1.
    std::vector<std::uint64_t> resumedAt;
    int steps = 0;

    ResumableTask waitThenMark(double seconds) {
        co_await engine::waitSeconds(seconds);
        resumedAt.push_back(world().frameCount());
    }
    // Counts before it waits, so after n steps the counter stands at 1 + n: one for the start and
    // one per resume.
    ResumableTask everyFrame() {
        for (;;) {
            ++steps;
            co_await engine::nextFrame();
        }
    }
    ResumableTask stopsItself() {
        ++steps;
        co_await engine::nextFrame();
        stopAllTasks(); // ends this very task once it next waits
        ++steps;
        co_await engine::nextFrame();
        ++steps;
    }
    // The wait comes first so that the throw happens inside a later step and not inside
    // startTask().
    ResumableTask fails() {
        co_await engine::nextFrame();
        throw std::runtime_error("task broke");
    }
    // The parameter hides the member of the same name, so a test can record "end" without also
    // getting "after" from onAfterFrame().
    ResumableTask atEndOfFrame(std::vector<std::string>* journal) {
        co_await engine::endOfFrame();
        journal->push_back("end");
    }
    void onAfterFrame() override {
        if (journal != nullptr) {
            journal->push_back("after");
        }
    }
    std::vector<std::string>* journal = nullptr;
};

// One tick is one step: tasks resume step by step.
class TaskTest : public engine::TestWorld {
protected:
    TaskTest() { stepPerTick(); }
    // Each call makes a new object with its own counters, so several can run side by side in one
    // test.
    Tasker& tasker() {
        auto& o = world().createObject("tasker");
        return o.addComponent<Tasker>();
    }
};

} // namespace

TEST_F(TaskTest, StartRunsToTheFirstWaitAtOnce) {
    auto& t = tasker();
    t.startTask(t.everyFrame());
    EXPECT_EQ(t.steps, 1);
    step(3);
    EXPECT_EQ(t.steps, 4);
}

TEST_F(TaskTest, AZeroSecondWaitResumesOnALaterFrame) {
    auto& t = tasker();
    step();
    t.startTask(t.waitThenMark(0.0));
    EXPECT_TRUE(t.resumedAt.empty());
    step();
    ASSERT_EQ(t.resumedAt.size(), 1u);
    EXPECT_EQ(t.resumedAt[0], 2u);
}

TEST_F(TaskTest, WaitsRunOnGameTimeAndFollowTheTimeScale) {
    // The cases work out to 240 steps per game second: 0.15 s is 36 steps at scale 1 and 72 at
    // scale 0.5, while 0.5 s at scale 2 takes 60.
    struct Case {
        float scale;
        double seconds;
        std::uint64_t step; // step of the resume, the wait starting at step 0
    };
    for (const Case c :
         {Case{1.0f, 0.15, 36}, Case{1.0f, 0.5, 120}, Case{0.5f, 0.15, 72}, Case{2.0f, 0.5, 60}}) {
        reset();
        world().setTimeScale(c.scale);
        auto& t = tasker();
        t.startTask(t.waitThenMark(c.seconds));
        // Runs past the longest wait in the table, 120 steps.
        step(160);
        ASSERT_EQ(t.resumedAt.size(), 1u) << c.seconds;
        EXPECT_EQ(t.resumedAt[0], c.step) << "scale " << c.scale << " wait " << c.seconds;
    }
}

TEST_F(TaskTest, NothingResumesWhileTimeStands) {
    auto& t = tasker();
    world().setTimeScale(0.0f);
    t.startTask(t.waitThenMark(0.1));
    step(100);
    EXPECT_TRUE(t.resumedAt.empty());
    world().setTimeScale(1.0f);
    // 0.1 s is 24 steps, so the wait completes here only if the 100 steps at scale 0 neither used
    // it up nor lengthened it.
    step(24);
    EXPECT_EQ(t.resumedAt.size(), 1u);
}

TEST_F(TaskTest, StopDeactivationAndDestructionEndTasks) {
    auto& a = tasker();
    a.startTask(a.everyFrame());
    step(2);
    a.stopAllTasks();
    step(2);
    // One from the start and two from the steps before the stop; the two steps after it add
    // nothing.
    EXPECT_EQ(a.steps, 3);

    auto& b = tasker();
    b.startTask(b.everyFrame());
    b.gameObject().setActive(false);
    b.gameObject().setActive(true);
    step(2);
    // Deactivation ended the task and reactivation does not bring it back, so only the count from
    // the start remains.
    EXPECT_EQ(b.steps, 1);
    EXPECT_EQ(b.runningTaskCount(), 0u);

    auto& c = tasker();
    c.startTask(c.everyFrame());
    // Taken before the destroy, as the plain reference must not be used once the object is gone.
    engine::Ref<Tasker> cref(&c);
    world().destroy(c.gameObject());
    step(3);
    EXPECT_FALSE(cref);
    // Counts waits across the whole world, so leftovers of any of the three objects would show.
    EXPECT_EQ(world().tasks().waitingCount(), 0u);
}

TEST_F(TaskTest, ATaskThatStopsItselfEndsAtItsNextWait) {
    auto& t = tasker();
    t.startTask(t.stopsItself());
    step(3);
    // The start counts one and the first resume counts the second after stopAllTasks(); the wait
    // that follows ends the task before the third.
    EXPECT_EQ(t.steps, 2);
}

TEST_F(TaskTest, AFailingTaskIsLoggedAndEnds) {
    auto& t = tasker();
    t.startTask(t.fails());
    step(2);
    EXPECT_TRUE(world().log().containsError("task broke"));
    EXPECT_EQ(t.runningTaskCount(), 0u);
}

TEST_F(TaskTest, EndOfFrameResumesAfterTheFrameIsRendered) {
    std::vector<std::string> journal;
    auto& t = tasker();
    t.journal = &journal;
    step();
    // Drops the "after" of the first step, leaving just the frame in which the task waits.
    journal.clear();
    t.startTask(t.atEndOfFrame(&journal));
    step();
    EXPECT_EQ(journal, (std::vector<std::string>{"after", "end"}));
}

TEST_F(TaskTest, AStoppedHandleEndsOnlyItsTask) {
    auto& t = tasker();
    auto first = t.startTask(t.everyFrame());
    auto second = t.startTask(t.everyFrame());
    EXPECT_TRUE(first.running());
    first.stop();
    EXPECT_FALSE(first.running());
    EXPECT_TRUE(second.running());
    step();
    // Both starts counted once, then only the second task resumed: 2 + 1.
    EXPECT_EQ(t.steps, 3);
}

// The steps know without a pass whether any task is due: waits of every kind,
// taken up, stopped and started from within others, still resume on the very
// step they are due, and no stopped one resumes.
TEST_F(TaskTest, EveryWaitResumesOnItsStepWhateverElseWaitsOrStops) {
    auto& t = tasker();
    (void)t.startTask(t.waitThenMark(0.25)); // step 60
    (void)t.startTask(t.waitThenMark(0.5));  // step 120
    engine::TaskHandle spinner = t.startTask(t.everyFrame());
    auto& other = tasker();
    engine::TaskHandle late = other.startTask(other.waitThenMark(0.1));
    std::vector<std::string> journal;
    step(10);
    EXPECT_EQ(t.steps, 11);
    spinner.stop(); // no task waits for the next frame now
    late.stop();    // nor this game-time one
    step(40);
    EXPECT_EQ(t.steps, 11);
    EXPECT_TRUE(other.resumedAt.empty());
    (void)other.startTask(other.waitThenMark(0.0)); // the next step
    (void)other.startTask(other.atEndOfFrame(&journal));
    // Step 51, after the 10 and 40 above: the zero wait and the end-of-frame wait both fall due in
    // it.
    step();
    EXPECT_EQ(other.resumedAt, (std::vector<std::uint64_t>{51}));
    EXPECT_EQ(journal, (std::vector<std::string>{"end"}));
    // Reaches step 131, beyond both remaining waits at 60 and 120, so nothing should be left
    // waiting.
    step(80);
    EXPECT_EQ(t.resumedAt, (std::vector<std::uint64_t>{60, 120}));
    EXPECT_EQ(world().tasks().waitingCount(), 0u);
}
