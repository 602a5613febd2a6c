/*
 * Follows tween requests from the static entry points to the removal of their component, in a
 * world advanced by fixed steps. A request attaches a swayLine component that reads its table;
 * once the delay is over, the first running step captures the start, and later steps write values
 * and send updates until completion. The component then idles for a second and goes. The tests
 * check this order, the callbacks and the table shared with the caller, then the kinds of tween,
 * and last the values of a wrong kind that stop a tween before it runs.
 */
#include "tween/swayLine.hpp"

#include "TweenProbe.hpp"
#include "tests/TestWorld.hpp"

#include <gtest/gtest.h>

#include <glm/vec3.hpp>

#include <cmath>
#include <memory>
#include <string>

using glintway::swayLine;
using glintway::TweenTable;
using tweentest::Probe;

namespace {

// One tick is one step; a tween without a delay runs from its first step.
constexpr float kDt = static_cast<float>(engine::World::kStepSeconds);

class swayLineLifecycle : public engine::TestWorld {
protected:
    // Set once for the whole fixture, because the tests count steps exactly and need step() to
    // advance the world by a single kDt.
    swayLineLifecycle() { stepPerTick(); }
    // The world owns the object. The position is set before any request, so a test that moves the
    // object later does so knowingly.
    engine::GameObject& object(const char* name = "mover", glm::vec3 at = glm::vec3(0.0f)) {
        auto& o = world().createObject(name);
        o.transform().setPosition(at);
        return o;
    }
    // Call this only while the object carries a swayLine: the expectation reports a missing one
    // but does not return early.
    static swayLine& tweenOf(engine::GameObject& o) {
        auto* s = o.getComponent<swayLine>();
        EXPECT_NE(s, nullptr);
        return *s;
    }
    static std::size_t tweenCount(const engine::GameObject& o) { return o.getComponents<swayLine>().size(); }
};

// Compares axis by axis with an absolute tolerance, for values that went through float easing.
// Values expected to be copied untouched are compared with EXPECT_EQ instead.
void expectVec(glm::vec3 actual, glm::vec3 expected, float tol = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

} // namespace

TEST_F(swayLineLifecycle, ArgumentsAreReadWhenTheRequestAttachesTheComponent) {
    auto& o = object();
    swayLine::MoveTo(o, swayLine::Params({"position", glm::vec3(1, 2, 3), "duration", 0.3f, "delay", 0.2f,
                                          "easeType", "easeOutQuad", "id", "move-1"}));
    // No step has run yet, so the fields checked below were filled during the request itself,
    // while isRunning and time still show a tween that has not begun.
    ASSERT_EQ(tweenCount(o), 1u);
    const swayLine& s = tweenOf(o);
    EXPECT_EQ(s.id, "move-1");
    EXPECT_EQ(s.easingType, "easeOutQuad");
    EXPECT_FLOAT_EQ(s.duration, 0.3f);
    EXPECT_FLOAT_EQ(s.delay, 0.2f);
    EXPECT_EQ(s.functionType, "move");
    EXPECT_EQ(s.functionSubType, "to");
    EXPECT_FALSE(s.isRunning);
    EXPECT_EQ(s.time, 0.0f);
}

TEST_F(swayLineLifecycle, DefaultsWithoutDurationDelayOrEaseType) {
    auto& o = object();
    auto& probe = o.addComponent<Probe>();
    swayLine::MoveTo(o, swayLine::Params({"position", glm::vec3(6, 0, 0), "onComplete", "OnTweenComplete"}));
    swayLine& s = tweenOf(o);
    EXPECT_EQ(s.easingType, "linear");
    EXPECT_EQ(s.delay, 0.0f);
    EXPECT_EQ(s.duration, 1.0f);
    step();
    // The name becomes a function pointer during the first step, and "linear" resolves to
    // easeNone.
    EXPECT_EQ(s.ease, &swayLine::easeNone);
    // Starts at 1 because the step above already counted. The limit of 400 ends the loop if no
    // completion ever arrives.
    int running = 1;
    while (probe.completes.empty() && running < 400) {
        step();
        ++running;
    }
    // One second of steps (the float sum may need one more).
    EXPECT_GE(running, 240);
    // A second is 240 steps of 1/240 s; the added-up float time may fall just short of 1, which
    // costs one step more.
    EXPECT_LE(running, 241);
    ASSERT_EQ(probe.positionsAtComplete.size(), 1u);
    expectVec(probe.positionsAtComplete[0], glm::vec3(6, 0, 0));
}

TEST_F(swayLineLifecycle, WithoutDelayTheStartIsTakenAndTheTweenRunsOnItsFirstStep) {
    auto& o = object();
    swayLine::MoveTo(o, swayLine::Params({"position", glm::vec3(10, 0, 0), "duration", 1.0f}));
    swayLine& s = tweenOf(o);
    EXPECT_FALSE(s.isRunning);
    o.transform().setPosition(glm::vec3(4, 0, 0)); // moved after the request
    step();
    ASSERT_TRUE(s.isRunning);
    // The start is where the object stands at the first step, not where it stood at the request,
    // so the change is 10 - 4 = 6.
    EXPECT_EQ(s.startPosition, glm::vec3(4, 0, 0));
    EXPECT_EQ(s.endPosition, glm::vec3(6, 0, 0)); // the change, not the end
    // The first step already moves the object by one step's worth: 4 + 6/240 = 4.025.
    expectVec(o.transform().position(), glm::vec3(4.0f + 6.0f * kDt, 0, 0));
    step();
    expectVec(o.transform().position(), glm::vec3(4.0f + 12.0f * kDt, 0, 0));
}

TEST_F(swayLineLifecycle, DelayCountsFromTheFirstFrame) {
    auto& o = object();
    swayLine::MoveTo(o, swayLine::Params({"position", glm::vec3(10, 0, 0), "delay", 0.5f}));
    swayLine& s = tweenOf(o);
    // The object is moved while the delay is still running, to show that waiting neither holds it
    // in place nor fixes its start.
    step(40);
    o.transform().setPosition(glm::vec3(4, 0, 0));
    step(80); // 120 steps: the first step plus 119/240 s
    EXPECT_FALSE(s.isRunning);
    expectVec(o.transform().position(), glm::vec3(4, 0, 0));
    // This is step 121. The first step only starts the clock, so 120 more are needed to make up
    // 0.5 s.
    step(); // 0.5 s after the first step
    ASSERT_TRUE(s.isRunning);
    EXPECT_EQ(s.startPosition, glm::vec3(4, 0, 0));
}

struct ShortCase {
    float duration;
    const char* easeType;
    glm::vec3 expected; // from (1, 1, 1) towards (4, 5, 6)
    // Elapsed time left on the component after its single step; it shows which end the time was
    // snapped to.
    float timeAfter;
};

TEST_F(swayLineLifecycle, ZeroNegativeAndSubStepDurationsEndOnTheFirstStep) {
    const ShortCase cases[] = {
        // No length: the end value (the curves would divide 0 by 0).
        {0.0f, "easeOutElastic", glm::vec3(4, 5, 6), 0.0f},
        {0.0f, "easeNone", glm::vec3(4, 5, 6), 0.0f},
        // Negative: time snaps to 0, the start value; the object does not move.
        {-1.0f, "easeNone", glm::vec3(1, 1, 1), 0.0f},
        {-1.0f, "easeInOutBounce", glm::vec3(1, 1, 1), 0.0f},
        // Shorter than a step: time snaps to the duration, the end value.
        {0.001f, "easeInQuad", glm::vec3(4, 5, 6), 0.001f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.duration) + " " + k.easeType);
        // A fresh world for each row, so that no tween or log entry of an earlier row remains.
        reset();
        auto& o = object("mover", glm::vec3(1, 1, 1));
        auto& probe = o.addComponent<Probe>();
        swayLine::MoveTo(
            o, swayLine::Params({"position", glm::vec3(4, 5, 6), "duration", k.duration, "easeType",
                                 k.easeType, "onUpdate", "OnTweenUpdate", "onComplete", "OnTweenComplete"}));
        swayLine& s = tweenOf(o);
        step();
        EXPECT_FALSE(s.isRunning);
        // Exact equality holds because the time is assigned from a limit and not summed.
        EXPECT_EQ(s.time, k.timeAfter);
        // The step that completes a tween sends no update, so a tween of a single step reports its
        // completion alone.
        EXPECT_TRUE(probe.updates.empty());
        ASSERT_EQ(probe.completes.size(), 1u);
        const glm::vec3 p = o.transform().position();
        EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z));
        expectVec(p, k.expected);
        expectVec(probe.positionsAtComplete[0], k.expected);
    }
}

TEST_F(swayLineLifecycle, CompletionSnapsTimeSoTheEndValueIsAppliedNotTheOvershoot) {
    auto& o = object();
    auto& probe = o.addComponent<Probe>();
    auto table =
        swayLine::Params({"position", glm::vec3(3, 0, 0), "duration", 0.007f, "easeType", "easeInQuad",
                          "onUpdate", "OnTweenUpdate", "onComplete", "OnTweenComplete"});
    swayLine::MoveTo(o, table);
    step();
    // About 0.595 of the duration, which easeInQuad turns into 3 * 0.354 = 1.06.
    const float x = kDt / 0.007f;
    expectVec(o.transform().position(), glm::vec3(3.0f * x * x, 0, 0));
    step(); // 2/240 s > 0.007 s: completes; eased at 2/240 it would stand at 4.25
    ASSERT_EQ(probe.completes.size(), 1u);
    expectVec(o.transform().position(), glm::vec3(3, 0, 0));
    EXPECT_EQ(tweenOf(o).time, 0.007f);
    // The final value went into the table, but no update callback carried it.
    ASSERT_EQ(probe.updates.size(), 1u);
    // The caller's pointer and the component share one table, so the value written on the last
    // step can be read here.
    ASSERT_NE(table->getIf<glm::vec3>("onUpdateParams"), nullptr);
    expectVec(*table->getIf<glm::vec3>("onUpdateParams"), glm::vec3(3, 0, 0));
    // The probe stored its own copy of the first value, which the later write to the table leaves
    // unchanged.
    expectVec(*probe.updates[0].getIf<glm::vec3>(), glm::vec3(3.0f * x * x, 0, 0));
}

TEST_F(swayLineLifecycle, AFinishedComponentIdlesForOneSecondThenGoes) {
    auto& o = object();
    swayLine::MoveTo(o, swayLine::Params({"position", glm::vec3(3, 0, 0), "duration", 0.04f}));
    // 0.04 s is 9.6 steps, so the tenth is the first to reach the duration.
    step(10); // 0.04 s: completes on its tenth step
    ASSERT_FALSE(tweenOf(o).isRunning);
    expectVec(o.transform().position(), glm::vec3(3, 0, 0));
    o.transform().setPosition(glm::vec3(-1, 0, 0)); // a finished tween holds nothing
    // One step short of a second: the component must still be there, and must not write the old
    // end position over the new one.
    step(239);
    EXPECT_EQ(tweenCount(o), 1u);
    expectVec(o.transform().position(), glm::vec3(-1, 0, 0));
    // The 240th idle step completes the second and removes the component.
    step();
    EXPECT_EQ(tweenCount(o), 0u);
    EXPECT_EQ(o.componentCount(), 0u);
}

TEST_F(swayLineLifecycle, TheTableIsHeldOnlyByItsComponent) {
    auto& o = object();
    std::weak_ptr<glintway::TweenArgs> weak;
    {
        auto table = swayLine::Params({"position", glm::vec3(3, 0, 0), "duration", 0.04f});
        // The weak pointer observes the table without keeping it alive. The test's own strong
        // pointer ends with this block, so whatever holds the table afterwards is on the engine's
        // side.
        weak = table;
        swayLine::MoveTo(o, table);
    }
    step(10);
    // The tween has finished, but its idling component still holds the table.
    EXPECT_FALSE(weak.expired());
    stepSeconds(1.0);
    EXPECT_TRUE(weak.expired()); // nothing class-level keeps old requests
}

TEST_F(swayLineLifecycle, AMoveAndAScaleOnOneObjectBothRunToTheirEnd) {
    auto& o = object("mover", glm::vec3(1, 0, 0));
    auto& probe = o.addComponent<Probe>();
    swayLine::MoveTo(o, swayLine::Params({"position", glm::vec3(1, 0, 5), "duration", 0.3f, "onComplete",
                                          "OnTweenComplete", "onCompleteParams", "move"}));
    swayLine::ScaleTo(
        o, swayLine::Params({"scale", glm::vec3(2, 3, 4), "duration", 0.3f, "easeType", "easeOutBack",
                             "onComplete", "OnTweenComplete", "onCompleteParams", "scale"}));
    // A second request adds a second component and does not replace the first, so tweens of
    // different kinds run side by side.
    EXPECT_EQ(tweenCount(o), 2u);
    step(10);
    EXPECT_GT(o.transform().position().z, 0.0f);
    EXPECT_GT(o.transform().localScale().x, 1.0f);
    // The target x equals the start, so the change on that axis is 0 and the value stays exactly
    // 1.
    EXPECT_EQ(o.transform().position().x, 1.0f);
    stepSeconds(0.3);
    ASSERT_EQ(probe.completes.size(), 2u);
    // With equal durations the completions arrive in the order of the requests.
    EXPECT_EQ(*probe.completes[0].getIf<std::string>(), "move");
    EXPECT_EQ(*probe.completes[1].getIf<std::string>(), "scale");
    expectVec(o.transform().position(), glm::vec3(1, 0, 5));
    expectVec(o.transform().localScale(), glm::vec3(2, 3, 4));
}

TEST_F(swayLineLifecycle, ACompletionCallbackMayRequestTheNextTweenForTheSameObject) {
    auto& o = object();
    auto& probe = o.addComponent<Probe>();
    // Three further moves follow the one requested below, so four completions are expected.
    probe.chainLeft = 3;
    swayLine::MoveBy(
        o, swayLine::Params({"position", glm::vec3(1, 0, 0), "duration", 0.1f, "onComplete", "OnChain"}));
    // Long enough for the first move of 0.1 s to end and the second to start, but not for the
    // second to end.
    stepSeconds(0.15);
    // The finished first component still sits there while the second runs.
    EXPECT_EQ(o.getComponents<swayLine>().size(), 2u);
    stepSeconds(1.0);
    ASSERT_EQ(probe.positionsAtComplete.size(), 4u);
    // The moves add up: each starts where the previous one stopped, so the recorded x values are
    // 1, 2, 3 and 4.
    for (int i = 0; i < 4; ++i) {
        expectVec(probe.positionsAtComplete[static_cast<std::size_t>(i)],
                  glm::vec3(static_cast<float>(i + 1), 0, 0));
    }
    // The last move ended after roughly 0.4 s. By now its idle second is over too, so all the
    // components are gone.
    stepSeconds(1.1);
    EXPECT_EQ(tweenCount(o), 0u);
    EXPECT_EQ(world().log().errorCount(), 0u);
}

TEST_F(swayLineLifecycle, DestroyingTheObjectEndsItsTweensWithoutCallbacks) {
    auto& o = object();
    // The callbacks go to a separate object that outlives the mover, so a late call would still be
    // recorded.
    auto& receiver = world().createObject("receiver");
    auto& probe = receiver.addComponent<Probe>();
    swayLine::MoveTo(o, swayLine::Params({"position", glm::vec3(3, 0, 0), "duration", 0.5f, "onUpdate",
                                          "OnTweenUpdate", "onUpdateTarget", receiver, "onComplete",
                                          "OnTweenComplete", "onCompleteTarget", receiver}));
    step(5);
    EXPECT_EQ(probe.updates.size(), 5u);
    world().destroy(o); // at the end of the next frame, which still runs it
    step();
    // Counted after the frame that destroys the object, since that frame may still send an update.
    const std::size_t updates = probe.updates.size();
    // 66 steps in total lie well inside the 120 of the duration, so a tween still alive would keep
    // adding updates.
    step(60);
    EXPECT_EQ(probe.updates.size(), updates);
    EXPECT_TRUE(probe.completes.empty());
    EXPECT_EQ(world().log().errorCount(), 0u);
}

// --- The kinds -------------------------------------------------------------

TEST_F(swayLineLifecycle, MoveByChangesFromWhereTheObjectStandsAtTheStart) {
    auto& o = object("tile", glm::vec3(0, 5, 0));
    swayLine::MoveBy(o, swayLine::Params({"position", glm::vec3(0, -2, 0), "duration", 0.2f}));
    o.transform().setPosition(glm::vec3(1, 1, 1)); // after the request, before the start
    step();
    // For a move by an offset, endPosition is that offset as given. Added to the start (1, 1, 1)
    // it ends at (1, -1, 1).
    EXPECT_EQ(tweenOf(o).endPosition, glm::vec3(0, -2, 0));
    stepSeconds(0.25);
    expectVec(o.transform().position(), glm::vec3(1, -1, 1));
}

TEST_F(swayLineLifecycle, IsLocalChoosesBetweenParentRelativeAndWorldPositions) {
    struct Case {
        const char* label;
        // Three states, because a missing key is a case of its own: the component's field then
        // decides.
        int isLocal; // -1: no key
        bool componentDefault;
        glm::vec3 local;
    };
    const Case cases[] = {
        {"isLocal true", 1, false, glm::vec3(1, 0, 0)},
        {"isLocal false", 0, true, glm::vec3(-9, 0, 0)},
        {"no key, component false", -1, false, glm::vec3(-9, 0, 0)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        reset();
        auto& parent = world().createObject("parent");
        parent.transform().setPosition(glm::vec3(10, 0, 0));
        auto& child = world().createObject("child", &parent);
        child.transform().setLocalPosition(glm::vec3(0, 0, 0));
        auto table = swayLine::Params({"position", glm::vec3(1, 0, 0), "duration", 0.1f});
        if (k.isLocal >= 0) {
            // With -1 the key is left out of the table altogether and not stored as false.
            table->set("isLocal", k.isLocal == 1);
        }
        swayLine::MoveTo(child, table);
        // Set after the component is attached. The second row has true here and false under the
        // key, and the world position it expects shows that the key wins.
        tweenOf(child).isLocal = k.componentDefault;
        step();
        // Start captured in the same space it is written in.
        EXPECT_EQ(tweenOf(child).startPosition, k.isLocal == 1 ? glm::vec3(0) : glm::vec3(10, 0, 0));
        stepSeconds(0.15);
        // The result is read in local space in all rows: a world target of x = 1 under a parent at
        // x = 10 is -9 locally.
        expectVec(child.transform().localPosition(), k.local);
    }
}

TEST_F(swayLineLifecycle, ScaleToAndScaleByWorkOnTheLocalScale) {
    auto& a = object("a");
    a.transform().setLocalScale(glm::vec3(2, 2, 2));
    auto& b = object("b");
    b.transform().setLocalScale(glm::vec3(2, 2, 2));
    swayLine::ScaleTo(a, swayLine::Params({"scale", glm::vec3(1, 1, 1), "duration", 0.1f}));
    swayLine::ScaleBy(b, swayLine::Params({"scale", glm::vec3(1, 1, 1), "duration", 0.1f}));
    stepSeconds(0.2);
    expectVec(a.transform().localScale(), glm::vec3(1, 1, 1));
    // ScaleBy adds the given vector and does not multiply: 2 + 1 = 3 on each axis, whereas ScaleTo
    // ends at 1.
    expectVec(b.transform().localScale(), glm::vec3(3, 3, 3));
}

TEST_F(swayLineLifecycle, AMoveToWhereTheObjectStandsKeepsItThereAndStillCallsBack) {
    auto& o = object("mover", glm::vec3(2, 0, 2));
    auto& probe = o.addComponent<Probe>();
    swayLine::MoveTo(
        o, swayLine::Params({"position", glm::vec3(2, 0, 2), "duration", 0.1f, "easeType", "easeOutElastic",
                             "onUpdate", "OnTweenUpdate", "onComplete", "OnTweenComplete"}));
    stepSeconds(0.2);
    // Exact even with an elastic curve, because a change of 0 cancels whatever factor the curve
    // yields.
    EXPECT_EQ(o.transform().position(), glm::vec3(2, 0, 2));
    EXPECT_GE(probe.updates.size(), 5u);
    EXPECT_EQ(probe.completes.size(), 1u);
}

TEST_F(swayLineLifecycle, AnUnknownSubTypeHoldsTheObjectAtItsStart) {
    auto& o = object("mover", glm::vec3(1, 2, 3));
    auto& probe = o.addComponent<Probe>();
    swayLine::Launch(o, swayLine::Params({"functionType", "move", "functionSubType", "towards", "position",
                                          glm::vec3(9, 9, 9), "duration", 0.1f, "onUpdate", "OnTweenUpdate",
                                          "onComplete", "OnTweenComplete"}));
    step();
    // Moving the object away after the start shows that the tween keeps writing its start
    // position, which brings the object back to (1, 2, 3).
    o.transform().setPosition(glm::vec3(0, 0, 0));
    stepSeconds(0.2);
    EXPECT_EQ(o.transform().position(), glm::vec3(1, 2, 3));
    EXPECT_FALSE(probe.updates.empty());
    EXPECT_EQ(probe.completes.size(), 1u);
}

TEST_F(swayLineLifecycle, AnUnknownFunctionTypeNeverAppliesOrCallsBack) {
    auto& o = object("mover", glm::vec3(1, 2, 3));
    auto& probe = o.addComponent<Probe>();
    swayLine::Launch(o, swayLine::Params({"functionType", "rotate", "functionSubType", "to", "position",
                                          glm::vec3(9, 9, 9), "duration", 0.1f, "onUpdate", "OnTweenUpdate",
                                          "onComplete", "OnTweenComplete"}));
    stepSeconds(0.5);
    EXPECT_EQ(o.transform().position(), glm::vec3(1, 2, 3));
    EXPECT_TRUE(probe.updates.empty());
    EXPECT_TRUE(probe.completes.empty());
    // Half a second is less than the idle second after a normal end, so the component was removed
    // without that wait.
    EXPECT_EQ(tweenCount(o), 0u);
}

TEST_F(swayLineLifecycle, ValueToBouncesAFloatAndCompletesOnce) {
    auto& camera = object("camera");
    auto& probe = camera.addComponent<Probe>();
    auto table = swayLine::Params({"from", 40.0f, "to", 15.0f, "duration", 1.0f, "easeType", "easeOutBounce",
                                   "onUpdate", "OnFloat", "onComplete", "OnBare"});
    swayLine::ValueTo(camera, table);
    step();
    EXPECT_EQ(tweenOf(camera).startValue, 40.0f);
    // As with positions, the stored end is the change: 15 - 40 = -25.
    EXPECT_EQ(tweenOf(camera).endValue, -25.0f);
    int running = 1;
    while (probe.bare == 0 && running < 400) {
        step();
        ++running;
    }
    // One value per running step but the last, which ends it.
    EXPECT_EQ(probe.floats.size(), static_cast<std::size_t>(running - 1));
    // The bounce stays between the two values, so 40 and 15 bound all samples. Only the lower
    // bound gets a margin for rounding.
    for (float v : probe.floats) {
        EXPECT_GE(v, 15.0f - 1e-4f);
        EXPECT_LE(v, 40.0f);
    }
    // At 239/240 of the time the bounce stands at about 0.997, which gives roughly 15.07.
    EXPECT_NEAR(probe.floats.back(), 15.0f, 0.3f); // the last step before the end
    EXPECT_EQ(probe.bare, 1);
    // The end value is written to the table on completion, although no update callback delivers
    // it.
    EXPECT_NEAR(*table->getIf<float>("onUpdateParams"), 15.0f, 1e-5f);
    EXPECT_EQ(camera.transform().position(), glm::vec3(0)); // nothing on the holder changes
}

TEST_F(swayLineLifecycle, ColorToEasesAllFourChannels) {
    auto& o = object();
    auto& probe = o.addComponent<Probe>();
    const engine::Color from{0.0f, 1.0f, 0.0f, 0.0f};
    const engine::Color to{1.0f, 0.5f, 0.25f, 1.0f};
    swayLine::ColorTo(
        o, swayLine::Params({"from", from, "to", to, "duration", 0.1f, "onUpdate", "OnTweenUpdate"}));
    step(3);
    ASSERT_EQ(probe.updates.size(), 3u);
    const auto* c = probe.updates[2].getIf<engine::Color>();
    ASSERT_NE(c, nullptr);
    // Three steps of 1/240 s out of 0.1 s make x = 0.125, so red is 0.125 and green is 1 - 0.0625
    // = 0.9375.
    const float x = 3.0f * kDt / 0.1f;
    EXPECT_NEAR(c->r, x, 1e-5f);
    EXPECT_NEAR(c->g, 1.0f - 0.5f * x, 1e-5f);
    EXPECT_NEAR(c->b, 0.25f * x, 1e-5f);
    EXPECT_NEAR(c->a, x, 1e-5f);
}

TEST_F(swayLineLifecycle, Vector2ToCarriesTheIndexAsThirdComponent) {
    auto& o = object();
    auto& probe = o.addComponent<Probe>();
    swayLine::Vector2To(o, swayLine::Params({"from", glm::vec2(0, 10), "to", glm::vec2(6, 4), "index", 3.0f,
                                             "duration", 0.1f, "onUpdate", "OnTweenUpdate"}));
    stepSeconds(0.2);
    ASSERT_GE(probe.updates.size(), 5u);
    for (std::size_t i = 0; i < probe.updates.size(); ++i) {
        const auto* v = probe.updates[i].getIf<glm::vec3>();
        ASSERT_NE(v, nullptr);
        // Update i is sent on step i + 1, because the first step already counts. For i = 5, x is
        // 6/24 = 0.25 and the vector is (1.5, 8.5, 3); the index is passed on without easing.
        const float x = static_cast<float>(i + 1) * kDt / 0.1f;
        expectVec(*v, glm::vec3(6.0f * x, 10.0f - 6.0f * x, 3.0f));
    }
}

TEST_F(swayLineLifecycle, AnUnknownValueTypeStillCallsBackWithoutAnArgument) {
    auto& o = object();
    auto& probe = o.addComponent<Probe>();
    // A caller's own onUpdateParams does not reach the callback either.
    swayLine::Launch(
        o, swayLine::Params({"functionType", "value", "valueType", "angle", "from", 1.0f, "to", 2.0f,
                             "duration", 0.1f, "onUpdate", "OnTweenUpdate", "onUpdateParams", "stale"}));
    stepSeconds(0.2);
    // Stops here if few updates came, since the loop below would pass without checking anything on
    // an empty list.
    ASSERT_GE(probe.updates.size(), 5u);
    for (const auto& v : probe.updates) {
        EXPECT_TRUE(v.empty());
    }
}

// --- Values of the wrong kind stop the tween before it runs ----------------

TEST_F(swayLineLifecycle, AWrongKindUnderAKeyStopsTheTweenAndNamesTheKey) {
    struct Case {
        const char* key;
        engine::Value bad;
        // Chooses the request, because the two kinds read different keys; "duration" is tried with
        // both.
        bool value; // a ValueTo rather than a MoveTo
    };
    const Case cases[] = {
        {"delay", "soon", false},
        {"duration", "long", false},
        {"position", 2.0f, false},
        {"isLocal", 1.0f, false},
        {"from", "forty", true},
        {"to", glm::vec3(1, 2, 3), true},
        {"duration", glm::vec2(1, 1), true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.key);
        reset();
        auto& o = object("mover", glm::vec3(1, 1, 1));
        auto& probe = o.addComponent<Probe>();
        // All the entries are valid at first, so the error can come only from the one value
        // changed below.
        TweenTable table =
            k.value ? swayLine::Params({"from", 40.0f, "to", 15.0f, "onUpdate", "OnTweenUpdate", "onComplete",
                                        "OnTweenComplete"})
                    : swayLine::Params({"position", glm::vec3(5, 5, 5), "duration", 0.1f, "onUpdate",
                                        "OnTweenUpdate", "onComplete", "OnTweenComplete"});
        // Replaces a valid entry or adds one the table lacks, such as "delay" or "isLocal". Kinds
        // are not converted: 1.0f does not pass for a bool.
        table->set(k.key, k.bad);
        if (k.value) {
            swayLine::ValueTo(o, table);
        } else {
            swayLine::MoveTo(o, table);
        }
        stepSeconds(0.5);
        EXPECT_EQ(o.transform().position(), glm::vec3(1, 1, 1));
        EXPECT_TRUE(probe.updates.empty());
        EXPECT_TRUE(probe.completes.empty());
        // The component is gone within half a second, so a stopped tween does not idle for a
        // second as a finished one does.
        EXPECT_EQ(tweenCount(o), 0u);
        // Exactly one error: the tween stops at the first bad value and does not report it again
        // on later steps.
        EXPECT_EQ(world().log().errorCount(), 1u);
        EXPECT_TRUE(world().log().containsError(std::string("SwayLine Error: '") + k.key + "'"));
    }
}

TEST_F(swayLineLifecycle, AScaleOfTheWrongKindStopsTheTween) {
    auto& o = object();
    swayLine::ScaleTo(o, swayLine::Params({"scale", glm::vec2(2, 2), "duration", 0.1f}));
    stepSeconds(0.3);
    // The scale is still the default, so the tween was stopped before it wrote anything.
    EXPECT_EQ(o.transform().localScale(), glm::vec3(1, 1, 1));
    EXPECT_TRUE(world().log().containsError("SwayLine Error: 'scale'"));
}

TEST_F(swayLineLifecycle, AVector2TweenWithoutAFloatIndexDoesNothing) {
    auto& o = object();
    auto& probe = o.addComponent<Probe>();
    swayLine::Vector2To(
        o, swayLine::Params({"from", glm::vec2(0, 0), "to", glm::vec2(1, 1), "index", "three", "duration",
                             0.1f, "onUpdate", "OnTweenUpdate", "onComplete", "OnTweenComplete"}));
    stepSeconds(0.3);
    // Both vectors are valid here, yet a string under "index" alone is enough to suppress the
    // updates and the completion.
    EXPECT_TRUE(probe.updates.empty());
    EXPECT_TRUE(probe.completes.empty());
    EXPECT_TRUE(world().log().containsError("SwayLine Error: 'index'"));
}
