#include "RecordingComponent.hpp"

#include "engine/Input.hpp"
#include "engine/World.hpp"
#include "tests/TestWorld.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <memory>
#include <stdexcept>

using engine::GameObject;
using engine::Ref;
using enginetest::Recorder;

namespace {

// One tick is one step: the callbacks' order is that of a step.
class WorldTest : public engine::TestWorld {
protected:
    // With this, step(n) runs n steps of 1/240 s, so the tests can count time in steps: step(120)
    // is half a second.
    WorldTest() { stepPerTick(); }
    // The world goes first: its shutdown still writes into the journal.
    ~WorldTest() override { world_.reset(); }

    // Recorders keep a raw pointer to this vector. Members of a derived class die before its base,
    // so without the reset in the destructor the journal would be gone while onDestroy callbacks
    // still append to it.
    std::vector<std::string> journal;

    Recorder& recorder(GameObject& o, std::string tag) {
        return o.addComponent<Recorder>(&journal, std::move(tag));
    }
    // Hands out the entries so far and leaves an empty vector in the same place, so the pointers
    // held by recorders stay valid and the next comparison starts fresh.
    std::vector<std::string> take() { return std::exchange(journal, {}); }
};

// Counts callbacks per kind.
class Counter : public engine::Component {
public:
    int first = 0;
    int frames = 0;
    void onFirstFrame() override { ++first; }
    void onFrame() override { ++frames; }
};

class Thrower : public engine::Component {
public:
    int frames = 0;
    void onFrame() override {
        // Counted before the throw, so the count proves the callback was entered even though it
        // never returns normally.
        ++frames;
        throw std::runtime_error("boom");
    }
};

// Holds references to check remapping inside a copied tree.
class Linker : public engine::Component {
public:
    // Points inside the copied tree, as counterRef does, so a copy must lead to its own child.
    // outsideRef points out of the tree and must come through unchanged.
    Ref<GameObject> childRef;
    Ref<GameObject> outsideRef;
    Ref<Counter> counterRef;
    // Plain data: each copy starts with the template's number and may then change it alone.
    int value = 0;
};

// Leaves the onFrame pass after `framesBeforeResting` frames; the test (or
// another component) brings it back.
class Rester : public Recorder {
public:
    using Recorder::Recorder;
    int framesBeforeResting = 1;
    void onFrame() override {
        Recorder::onFrame();
        if (--framesBeforeResting == 0) {
            setFrameCalls(false);
        }
    }
    void wake() { setFrameCalls(true); }
};

// Wakes a Rester from its own onFrame.
class Waker : public Recorder {
public:
    using Recorder::Recorder;
    Rester* target = nullptr;
    void onFrame() override {
        Recorder::onFrame();
        if (target != nullptr) {
            target->wake();
            target = nullptr;
        }
    }
};

} // namespace

TEST_F(WorldTest, CallbacksRunInFrameOrderAndCreationOrder) {
    auto& a = world().createObject("a");
    auto& b = world().createObject("b");
    recorder(a, "a");
    recorder(b, "b");
    // onCreate runs inside addComponent, so both entries are there before any step.
    EXPECT_EQ(take(), (std::vector<std::string>{"a.create", "b.create"}));
    step();
    // Each kind of callback is a full pass over all components: b.first comes before a.frame, so
    // no object sees a frame while another still waits for its first.
    EXPECT_EQ(take(),
              (std::vector<std::string>{"a.first", "b.first", "a.frame", "b.frame", "a.after", "b.after"}));
    step();
    EXPECT_EQ(take(), (std::vector<std::string>{"a.frame", "b.frame", "a.after", "b.after"}));
}

TEST_F(WorldTest, FirstFrameOnlyOnceAndOnlyWhenActive) {
    auto& o = world().createObject("o");
    auto& c = o.addComponent<Counter>();
    o.setActive(false);
    step(3);
    // Three steps have passed, but an inactive object gets neither callback; its first frame is
    // postponed, not used up.
    EXPECT_EQ(c.first, 0);
    EXPECT_EQ(c.frames, 0);
    o.setActive(true);
    step(3);
    EXPECT_EQ(c.first, 1);
    EXPECT_EQ(c.frames, 3);
    o.setActive(false);
    step(2);
    o.setActive(true);
    step();
    EXPECT_EQ(c.first, 1);
    // Three frames before the pause and one after it make 4. The two inactive steps add none and
    // are not made up for later.
    EXPECT_EQ(c.frames, 4);
}

TEST_F(WorldTest, InactiveParentSilencesChildrenAndDisabledComponents) {
    auto& parent = world().createObject("parent");
    auto& child = world().createObject("child", &parent);
    auto& c = child.addComponent<Counter>();
    auto& own = parent.addComponent<Counter>();
    // This component's object is switched on again below, so its zero at the end comes from the
    // component's own switch and not from the object's.
    own.setEnabled(false);
    parent.setActive(false);
    step(2);
    EXPECT_FALSE(child.activeInHierarchy());
    // activeSelf is the object's own switch and ignores the parent. activeInHierarchy takes the
    // ancestors into account, and it is the one that decides whether callbacks run.
    EXPECT_TRUE(child.activeSelf());
    EXPECT_EQ(c.frames, 0);
    parent.setActive(true);
    step();
    EXPECT_EQ(c.frames, 1);
    EXPECT_EQ(own.frames, 0);
}

TEST_F(WorldTest, DestroyIsDeferredToTheEndOfTheFrameParentsFirst) {
    auto& root = world().createObject("root");
    auto& kid = world().createObject("kid", &root);
    auto& grandkid = world().createObject("grandkid", &kid);
    recorder(root, "root");
    recorder(kid, "kid");
    recorder(grandkid, "grandkid");
    // A Ref turns false once its object is gone, so it can be asked after the destruction, when
    // the plain reference grandkid may no longer be used.
    Ref<GameObject> ref(&grandkid);
    step();
    // Drops the create and first entries, so the next comparison holds nothing but the step that
    // destroys.
    take();
    world().destroy(root);
    EXPECT_TRUE(ref); // still there until the frame ends
    step();
    // The doomed tree still takes part in the whole frame and after passes. Only then does
    // onDestroy run, from the root down, so a child is told after its parent.
    EXPECT_EQ(take(), (std::vector<std::string>{"root.frame", "kid.frame", "grandkid.frame", "root.after",
                                                "kid.after", "grandkid.after", "root.destroy", "kid.destroy",
                                                "grandkid.destroy"}));
    EXPECT_FALSE(ref);
    EXPECT_EQ(world().rootCount(), 0u);
}

TEST_F(WorldTest, DelayedDestroyHappensOnTheFirstFrameAtOrAfterTheDelay) {
    auto& o = world().createObject("o");
    Ref<GameObject> ref(&o);
    // Half a second is 120 steps of 1/240 s: after 119 the object must still live, and the 120th
    // reaches the delay exactly.
    world().destroy(o, 0.5f);
    step(119); // 119/240 s
    EXPECT_TRUE(ref);
    step(); // 120/240 s
    EXPECT_FALSE(ref);
}

TEST_F(WorldTest, DestroyingAComponentLeavesTheObject) {
    auto& o = world().createObject("o");
    auto& c = o.addComponent<Counter>();
    Ref<Counter> ref(&c);
    // The same delay rule through the component overload: 1 s is 240 steps, so the component is
    // still there after 239.
    world().destroy(c, 1.0f);
    step(239);
    EXPECT_TRUE(ref);
    step();
    EXPECT_FALSE(ref);
    EXPECT_EQ(o.getComponent<Counter>(), nullptr);
    // The object outlives its last component and is simply empty.
    EXPECT_EQ(o.componentCount(), 0u);
}

TEST_F(WorldTest, InstantiateMakesIndependentCopiesWithRemappedReferences) {
    auto& outside = world().createObject("outside");
    auto& prefab = world().createPrefab("prefab");
    // A child made under a prefab belongs to the template too, which is why its Counter stays at
    // zero in the steps below.
    auto& prefabChild = world().createObject("child", &prefab);
    auto& counter = prefabChild.addComponent<Counter>();
    auto& link = prefab.addComponent<Linker>();
    link.childRef = &prefabChild;
    link.outsideRef = &outside;
    link.counterRef = &counter;
    link.value = 7;
    step(2);
    EXPECT_EQ(counter.frames, 0); // templates get no callbacks

    auto& a = world().instantiate(prefab, {1, 2, 3}, engine::Transform::fromEuler({0, 90, 0}));
    auto& b = world().instantiate(prefab, {4, 5, 6}, glm::quat(1, 0, 0, 0));
    auto* la = a.getComponent<Linker>();
    auto* lb = b.getComponent<Linker>();
    ASSERT_NE(la, nullptr);
    ASSERT_NE(lb, nullptr);
    // findChild looks in this very copy, so equality proves the reference was moved from the
    // template's child to the copy's own.
    EXPECT_EQ(la->childRef.get(), a.findChild("child"));
    EXPECT_EQ(lb->childRef.get(), b.findChild("child"));
    EXPECT_EQ(la->counterRef.get(), a.findChild("child")->getComponent<Counter>());
    EXPECT_EQ(la->outsideRef.get(), &outside);
    EXPECT_EQ(link.childRef.get(), &prefabChild); // the template is untouched
    EXPECT_EQ(a.transform().position(), glm::vec3(1, 2, 3));
    // The rotation passes through a quaternion and back to angles, which rounds, hence a tolerance
    // where the position is compared exactly.
    EXPECT_NEAR(a.transform().eulerAngles().y, 90.0f, 1e-3f);

    la->value = 1;
    // Still the template's 7: la and lb share no storage.
    EXPECT_EQ(lb->value, 7);
    step(3);
    EXPECT_EQ(la->counterRef->frames, 3);
    world().destroy(a);
    step();
    // Three frames together with the first copy and one in the step that removed it make 4, so
    // destroying one copy leaves the other running.
    EXPECT_EQ(lb->counterRef->frames, 4);
}

TEST_F(WorldTest, FindObjectOfTypeSkipsInactiveAndDestroyed) {
    auto& first = world().createObject("first");
    auto& c1 = first.addComponent<Counter>();
    auto& second = world().createObject("second");
    auto& c2 = second.addComponent<Counter>();
    EXPECT_EQ(world().findObjectOfType<Counter>(), &c1);
    first.setActive(false);
    EXPECT_EQ(world().findObjectOfType<Counter>(), &c2);
    world().destroy(second);
    // Destruction takes effect at the end of a step. With second gone and first still inactive,
    // there is no Counter left to find.
    step();
    EXPECT_EQ(world().findObjectOfType<Counter>(), nullptr);
    first.setActive(true);
    // No step is needed here: the search goes by the active state at the moment of the call.
    EXPECT_EQ(world().findObjectOfType<Counter>(), &c1);
    EXPECT_EQ(world().find("first"), &first);
}

// A type once found absent is not looked for again until one could answer, so
// every way a component of it (or of a class derived from it) appears must
// end the absence: added, copied from a template, enabled, its object shown.
TEST_F(WorldTest, AnAbsentTypeIsFoundAgainWhicheverWayOneAppears) {
    class LaterCounter : public Counter {};
    EXPECT_EQ(world().findObjectOfType<Counter>(), nullptr);
    EXPECT_EQ(world().findObjectOfType<Counter>(), nullptr);
    // Other classes joining leave the absence alone.
    (void)world().createObject("other").addComponent<Thrower>();
    EXPECT_EQ(world().findObjectOfType<Counter>(), nullptr);

    auto& derived = world().createObject("derived").addComponent<LaterCounter>();
    EXPECT_EQ(world().findObjectOfType<Counter>(), &derived);
    EXPECT_EQ(world().findObjectOfType<LaterCounter>(), &derived);
    world().destroy(derived.gameObject());
    step();
    EXPECT_EQ(world().findObjectOfType<Counter>(), nullptr);

    auto& prefab = world().createPrefab("template");
    (void)world().createObject("inner", &prefab).addComponent<Counter>();
    EXPECT_EQ(world().findObjectOfType<Counter>(), nullptr);
    GameObject& copy = world().instantiate(prefab);
    auto* copied = copy.findChild("inner")->getComponent<Counter>();
    EXPECT_EQ(world().findObjectOfType<Counter>(), copied);

    copied->setEnabled(false);
    EXPECT_EQ(world().findObjectOfType<Counter>(), nullptr);
    copied->setEnabled(true);
    EXPECT_EQ(world().findObjectOfType<Counter>(), copied);

    copy.setActive(false);
    EXPECT_EQ(world().findObjectOfType<Counter>(), nullptr);
    auto& hidden = world().createObject("hidden");
    hidden.setActive(false);
    auto& late = world().createObject("late", &hidden).addComponent<Counter>();
    EXPECT_EQ(world().findObjectOfType<Counter>(), nullptr); // added, but inactive
    hidden.setActive(true);
    EXPECT_EQ(world().findObjectOfType<Counter>(), &late);
    copy.setActive(true);
    EXPECT_EQ(world().findObjectOfType<Counter>(), copied); // the older one first
}

TEST_F(WorldTest, LoadSceneKeepsKeptObjectsAndBuildsTheNewScene) {
    auto& kept = world().createObject("kept");
    auto& keptChild = world().createObject("keptChild", &kept);
    auto& gone = world().createObject("gone");
    recorder(gone, "gone");
    // The child is the one named, but keptRef below watches its parent: keeping an object keeps
    // the root it hangs from.
    world().keepAcrossLoads(keptChild);
    Ref<GameObject> keptRef(&kept);
    Ref<GameObject> goneRef(&gone);
    // This only files a request. The old scene is torn down and the builder runs in the next step,
    // so the take() below cannot swallow the gone.destroy entry.
    world().loadScene([](engine::World& w) { w.createObject("fresh"); });
    take();
    step();
    EXPECT_TRUE(keptRef);
    EXPECT_FALSE(goneRef);
    EXPECT_NE(world().find("fresh"), nullptr);
    // Only the last entry is compared, since the step may also journal ordinary callbacks of the
    // object before it goes.
    EXPECT_EQ(journal.back(), "gone.destroy");
}

TEST_F(WorldTest, KeptRootsThatAreDestroyedAreNotHeldOnTo) {
    // One kept root after another, each destroyed in turn (as house-ad cards
    // are) and no scene load between: the world holds none of them.
    std::weak_ptr<engine::detail::Handle> firstHandle;
    for (int i = 0; i < 3; ++i) {
        auto& card = world().createObject("card");
        world().keepAcrossLoads(card);
        // Keeping the same root twice must not leave a second entry behind that survives the
        // root's destruction.
        world().keepAcrossLoads(card);
        if (i == 0) {
            // A weak_ptr expires only when the last shared owner lets go, so it shows whether the
            // world still holds the handle. A Ref could not show that, as it turns false on
            // destruction either way.
            firstHandle = card.handle();
        }
        world().destroy(card);
        step();
    }
    EXPECT_TRUE(firstHandle.expired());
    auto& kept = world().createObject("kept");
    world().keepAcrossLoads(kept);
    Ref<GameObject> keptRef(&kept);
    // An ordinary load after those removals: the list must still work for a root that is alive.
    world().loadScene([](engine::World&) {});
    step();
    EXPECT_TRUE(keptRef);
}

TEST_F(WorldTest, ChangesThatTheLastCommitCannotWriteAreReportedLost) {
    engine::WorldOptions o = defaultOptions();
    const std::string file = (scratchFolder() / "shutdown-prefs.sqlite").string();
    // A named file in the scratch folder, so that a second connection can open the same database.
    o.preferencesPath = file;
    reset(o);
    world().preferences().setInt("GamesPlayed", 1);
    step();
    // Another connection holds the write lock through the shutdown.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once and not at the first write, so the world's
    // last commit finds the database locked.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    world().preferences().setInt("GamesPlayed", 2);
    // Called directly instead of through the destructor, so the world and its log can still be
    // asked afterwards.
    world().shutdown();
    EXPECT_TRUE(world().log().containsError("could not be written to " + file + " and are lost"));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

TEST_F(WorldTest, AnExceptionInACallbackIsLoggedAndTheFrameGoesOn) {
    auto& bad = world().createObject("bad");
    auto& thrower = bad.addComponent<Thrower>();
    // Made after the thrower, so its callback comes later in the same pass and would be skipped if
    // the exception ended the pass.
    auto& good = world().createObject("good");
    auto& counter = good.addComponent<Counter>();
    step(2);
    // Two calls in two steps: a component that throws is not switched off.
    EXPECT_EQ(thrower.frames, 2);
    EXPECT_EQ(counter.frames, 2);
    // The log entry names the object as well as the exception's text, so the source of an error
    // can be found.
    EXPECT_TRUE(world().log().containsError("'bad'"));
    EXPECT_TRUE(world().log().containsError("boom"));
}

TEST_F(WorldTest, GameTimeAdvancesByFixedStepsAStallIsCappedAndTheScaleApplies) {
    step();
    EXPECT_EQ(world().stepCount(), 1u);
    EXPECT_NEAR(world().deltaTime(), engine::World::kStepSeconds, 1e-9);
    const double t0 = world().timeAsDouble();
    // Two seconds would call for 480 steps of 1/240 s. The cap lets 80 run, and the rest of the
    // stall never reaches game time.
    platform().stallNextFrame(2.0);
    step();
    // A stall runs a third of a second of steps, no more.
    EXPECT_EQ(world().stepsLastFrame(), engine::World::kMaxStepsPerFrame);
    EXPECT_NEAR(world().timeAsDouble() - t0, 1.0 / 3.0, 1e-9);
    // Half scale halves the time a step reports: 1/480 s in place of 1/240 s.
    world().setTimeScale(0.5f);
    step();
    EXPECT_NEAR(world().deltaTime(), 0.5 * engine::World::kStepSeconds, 1e-9);
    // Real time follows the platform clock, unscaled and uncapped.
    EXPECT_NEAR(world().realtimeSinceStartup(), 2.0 + 2.0 * engine::World::kStepSeconds, 1e-6);
    // Both must give exactly zero, so game time never runs backwards. NaN needs its own case
    // because every ordered comparison with it is false, so a simple clamp can let it through.
    for (const float bad : {-1.0f, std::nanf("")}) {
        world().setTimeScale(bad);
        step();
        EXPECT_EQ(world().deltaTime(), 0.0f);
    }
}

TEST_F(WorldTest, EachDisplayRateRunsTheStepsItsRealTimeCallsFor) {
    // Over one second, whatever the rate: 240 steps, spread as evenly as the
    // frames allow.
    struct Case {
        int hertz;
        int fewest;
        int most;
    };
    // The bounds follow from 240 steps a second: 240/30 is 8 and 240/60 is 4 in every frame,
    // 240/144 is about 1.67 and so gives 1 or 2, and 240/500 is 0.48 and so gives 0 or 1.
    for (const Case c : {Case{30, 8, 8}, Case{60, 4, 4}, Case{144, 1, 2}, Case{240, 1, 1}, Case{500, 0, 1}}) {
        SCOPED_TRACE(c.hertz);
        // A new world for each rate, so stepCount() starts again from zero.
        reset();
        platform().setFrameSeconds(1.0 / c.hertz);
        // Starts above any count a frame can reach, so the first frame replaces it.
        int fewest = 1000;
        int most = 0;
        for (int i = 0; i < c.hertz; ++i) {
            // Here a call is one display frame of the chosen length, which may hold several
            // simulation steps or none.
            step();
            fewest = std::min(fewest, world().stepsLastFrame());
            most = std::max(most, world().stepsLastFrame());
        }
        // Exact even where a frame is no whole number of steps: the leftover time of each frame
        // has to carry over to the next.
        EXPECT_EQ(world().stepCount(), 240u);
        EXPECT_EQ(fewest, c.fewest);
        EXPECT_EQ(most, c.most);
    }
}

namespace {

// Counts the presses, keys and touch beginnings each step sees.
class InputCounter : public engine::Component {
public:
    int presses = 0;
    int keys = 0;
    int touchesBegun = 0;
    int steps = 0;
    void onFrame() override {
        ++steps;
        // Input is read once per step, so an edge shown to two steps of one frame would count
        // twice, and an edge dropped in a frame without steps would be missing from the totals.
        const engine::Input& in = world().input();
        presses += in.pointerWentDown() ? 1 : 0;
        keys += in.keyWentDown(engine::Key::Space) ? 1 : 0;
        for (int i = 0; i < in.touchCount(); ++i) {
            touchesBegun += in.touch(i).phase == engine::TouchPhase::Began ? 1 : 0;
        }
    }
};

} // namespace

TEST_F(WorldTest, AFramesInputReachesExactlyOneStepEvenAFrameOfNoSteps) {
    // At 30 Hz a frame holds 8 steps and only one may see the edge. At 480 Hz a frame covers half
    // a step, so some frames run none and the edge must wait.
    for (const double hertz : {30.0, 60.0, 144.0, 480.0}) {
        SCOPED_TRACE(hertz);
        reset();
        platform().setFrameSeconds(1.0 / hertz);
        auto& counter = world().createObject("counter").addComponent<InputCounter>();
        step();
        for (int i = 0; i < 10; ++i) {
            platform().tap({10.0f, 10.0f});
            platform().pressKey(engine::Key::Space);
            // Released in the same frame it was pressed: the press must still be seen, although
            // the key is up again by the time a step runs.
            platform().releaseKey(engine::Key::Space);
            // A new id each round, so every round is a new touch and not the last one going on.
            platform().setTouches({{7 + i, engine::TouchPhase::Began, {5.0f, 5.0f}}});
            step();
            // Frames of no step keep the edges: wait for one that runs.
            while (world().stepsLastFrame() == 0) {
                step();
            }
        }
        // Every round waits for a frame that ran, so there is at least one step per round; the
        // lower rates run many more, yet the totals below stay at 10.
        EXPECT_GE(counter.steps, 10);
        EXPECT_EQ(counter.presses, 10);
        EXPECT_EQ(counter.keys, 10);
        EXPECT_EQ(counter.touchesBegun, 10);
    }
}

namespace {

// Adds a Counter to its own object from onCreate; counts its own onCreate calls.
class Adder : public engine::Component {
public:
    void onCreate() override {
        // Adds at most one Counter, and does so while the object's own creation callbacks are
        // under way, the moment when the component list is easiest to upset.
        if (gameObject().getComponent<Counter>() == nullptr) {
            gameObject().addComponent<Counter>();
        }
    }
};

class CreateCounter : public engine::Component {
public:
    // The pointer is copied along with the component, so every copy reports to the same number.
    // Left null, nothing is counted.
    int* creates = nullptr;
    void onCreate() override {
        if (creates != nullptr) {
            ++*creates;
        }
    }
};

// Leaves an object behind when destroyed.
class Littering : public engine::Component {
public:
    int* destroys = nullptr;
    void onDestroy() override {
        ++*destroys;
        // The limit ends the series: calls 1 to 49 each leave a new object, and the 50th leaves
        // none.
        if (*destroys < 50) {
            world().createObject("litter").addComponent<Littering>().destroys = destroys;
        }
    }
};

} // namespace

// Faults of the engine's own bookkeeping, each once seen in a review.
TEST_F(WorldTest, ACopyGetsOneOnCreateEvenWhenAnotherCopyAddsComponents) {
    static int creates = 0;
    // A static keeps its value when the test is repeated in one process, so it is cleared each
    // time.
    creates = 0;
    auto& prefab = world().createPrefab("prefab");
    prefab.addComponent<Adder>();
    prefab.addComponent<CreateCounter>().creates = &creates;
    auto& copy = world().instantiate(prefab, {0, 0, 0}, glm::quat(1, 0, 0, 0));
    // The template gets no onCreate, so this one call is the copy's. The Counter that Adder puts
    // in beside it must not cause a second.
    EXPECT_EQ(creates, 1);
    ASSERT_NE(copy.getComponent<Counter>(), nullptr);
    step(2);
    // A component added during onCreate is a full member from the first step on: one first frame
    // and two frames in two steps.
    EXPECT_EQ(copy.getComponent<Counter>()->first, 1);
    EXPECT_EQ(copy.getComponent<Counter>()->frames, 2);
}

TEST_F(WorldTest, ACopyMadeInsideAPrefabStaysPartOfIt) {
    auto& prefab = world().createPrefab("prefab");
    auto& part = world().createPrefab("part");
    part.addComponent<Counter>();
    // The parent decides: a copy hung under a template becomes part of that template, not a live
    // object.
    auto& inside = world().instantiate(part, &prefab);
    EXPECT_TRUE(inside.isPrefab());
    step(2);
    EXPECT_EQ(inside.getComponent<Counter>()->frames, 0) << "no callbacks inside a template";
    auto& live = world().instantiate(prefab, {0, 0, 0}, glm::quat(1, 0, 0, 0));
    step(2);
    ASSERT_EQ(live.childCount(), 1u);
    // Copying the outer template brings the nested part along, and this time it is live.
    EXPECT_EQ(live.child(0).getComponent<Counter>()->frames, 2);
}

TEST_F(WorldTest, ObjectsMadeWhileShuttingDownAreTornDownToo) {
    // Written by onDestroy, so it has to outlive the teardown; the explicit shutdown() below ends
    // the objects while it is still in scope.
    int destroys = 0;
    world().createObject("first").addComponent<Littering>().destroys = &destroys;
    step();
    world().shutdown();
    // The first object and the 49 left behind one after another. A shutdown that passed over the
    // objects only once would stop short of 50.
    EXPECT_EQ(destroys, 50);
}

TEST_F(WorldTest, ASceneBuilderThatThrowsIsLoggedAndTheGameGoesOn) {
    world().loadScene([](engine::World& w) {
        w.createObject("half");
        throw std::runtime_error("no assets");
    });
    EXPECT_NO_THROW(step());
    EXPECT_TRUE(world().log().containsError("no assets"));
    // What the builder made before it threw stays in the scene; nothing is rolled back.
    EXPECT_NE(world().find("half"), nullptr);
    EXPECT_NO_THROW(step());
}

TEST_F(WorldTest, TheNewestLiveWorldIsCurrentWhicheverEndsFirst) {
    engine::HeadlessPlatform p1;
    engine::HeadlessPlatform p2;
    auto first = std::make_unique<engine::World>(p1);
    auto second = std::make_unique<engine::World>(p2);
    EXPECT_EQ(&engine::World::current(), second.get());
    // Ending an older world must not disturb which one is current.
    first.reset();
    EXPECT_EQ(&engine::World::current(), second.get());
    second.reset();
    // With first already gone, the choice has to fall back past it to the fixture's own world,
    // which was live all along.
    EXPECT_EQ(&engine::World::current(), &world());
}

namespace {

using Late = enginetest::OrderedRecorder<-10>;
using Later = enginetest::OrderedRecorder<5>;

// Makes one object with a component of order -20 in its first onFrame.
class OrderedMaker : public engine::Component {
public:
    std::vector<std::string>* journal = nullptr;
    bool made = false;
    void onFrame() override {
        // Limits the maker to one object, so later steps have a fixed set of entries.
        if (!made) {
            made = true;
            world().createObject("q").addComponent<enginetest::OrderedRecorder<-20>>(journal, "q");
        }
    }
};

// Activates `target` in its first frame.
class Activator : public engine::Component {
public:
    Ref<GameObject> target;
    void onFirstFrame() override {
        // An empty Ref gives null, so an activator without a target, or whose target is gone, does
        // nothing.
        if (GameObject* t = target.get()) {
            t->setActive(true);
        }
    }
};

// Asks for one more removal each time it is removed, up to a limit.
class Chain : public engine::Component {
public:
    int* destroys = nullptr;
    int limit = 0;
    void onDestroy() override {
        ++*destroys;
        // Each link is made and marked for destruction inside the removal of the one before, so it
        // cannot go in the same round and needs another.
        if (*destroys < limit) {
            auto& next = world().createObject("next");
            auto& link = next.addComponent<Chain>();
            link.destroys = destroys;
            link.limit = limit;
            world().destroy(next);
        }
    }
};

// Claims the step's input when Space went down.
class SpaceTaker : public engine::Component {
public:
    // Below the order of components that set none, so the claim is made before they look at the
    // input.
    [[nodiscard]] int executionOrder() const override { return -1; }
    void onFrame() override {
        if (world().input().keyWentDown(engine::Key::Space)) {
            world().input().consume();
        }
    }
};

// What the components after the taker saw.
class ConsumedWatcher : public engine::Component {
public:
    std::vector<bool> seen;
    // One entry per step, so the position in the vector tells which step it was.
    void onFrame() override { seen.push_back(world().input().consumed()); }
};

} // namespace

TEST_F(WorldTest, ExecutionOrderRunsLowerFirstInEveryPassAndCreationOrderAmongEquals) {
    world().createObject("later").addComponent<Later>(&journal, "later");
    recorder(world().createObject("a"), "a");
    recorder(world().createObject("b"), "b");
    // Made last, runs first: it says so.
    world().createObject("late").addComponent<Late>(&journal, "late");
    // The maker shares its order with a and b and was made after them, so its onFrame runs between
    // b.frame and later.frame.
    auto& maker = world().createObject("maker").addComponent<OrderedMaker>();
    maker.journal = &journal;
    step();
    // The creates stand in call order, since onCreate does not wait for a pass. The other passes
    // sort by order: late at -10, then a and b, then later at 5. q appears with its create alone,
    // as it joins the passes from the next step.
    EXPECT_EQ(take(), (std::vector<std::string>{"later.create", "a.create", "b.create", "late.create",
                                                "late.first", "a.first", "b.first", "later.first",
                                                "late.frame", "a.frame", "b.frame", "q.create", "later.frame",
                                                "late.after", "a.after", "b.after", "later.after"}));
    // One made during a frame, with the lowest order, is first from its first step on.
    step();
    // q has order -20 and leads each pass it takes part in, ahead of late at -10.
    EXPECT_EQ(take(), (std::vector<std::string>{"q.first", "q.frame", "late.frame", "a.frame", "b.frame",
                                                "later.frame", "q.after", "late.after", "a.after", "b.after",
                                                "later.after"}));
    // A copy keeps its class's order.
    auto& prefab = world().createPrefab("p");
    prefab.addComponent<Late>(&journal, "copy");
    world().instantiate(prefab);
    take();
    step();
    // The copy has order -10 like late but was made after it, so it comes second among the two and
    // still before a and b. Its first frame is the only one in this step.
    EXPECT_EQ(take(), (std::vector<std::string>{"copy.first", "q.frame", "late.frame", "copy.frame",
                                                "a.frame", "b.frame", "later.frame", "q.after", "late.after",
                                                "copy.after", "a.after", "b.after", "later.after"}));
}

TEST_F(WorldTest, FirstFramesOfComponentsActivatedDuringThePassKeepCreationOrder) {
    // y is made before the activator that shows it, x after: in the pass
    // that activates them x still gets its first frame, y the next step.
    auto& y = world().createObject("y");
    recorder(y, "y");
    auto& activator = world().createObject("activator").addComponent<Activator>();
    auto& x = world().createObject("x");
    recorder(x, "x");
    auto& activator2 = world().createObject("activator2").addComponent<Activator>();
    // Creation order is y, activator, x, activator2. The pass reaches activator, which shows x
    // further on, and then activator2, which shows y, whose place has already been passed.
    activator.target = &x;
    activator2.target = &y;
    // All hidden for a while first, so none of them is waiting in line.
    for (GameObject* o : {&y, &activator.gameObject(), &x, &activator2.gameObject()}) {
        o->setActive(false);
    }
    step(3);
    take();
    // Switched on in the reverse of creation order, so the result cannot come from the order of
    // activation.
    activator2.gameObject().setActive(true);
    activator.gameObject().setActive(true);
    step();
    // y has been active since the middle of this step, but without its first frame it gets no
    // frame or after callback either.
    EXPECT_EQ(take(), (std::vector<std::string>{"x.first", "x.frame", "x.after"}));
    step();
    EXPECT_EQ(take(), (std::vector<std::string>{"y.first", "y.frame", "x.frame", "y.after", "x.after"}));
}

TEST_F(WorldTest, ComponentsThatWaitLongInactiveOrDisabledGetTheirFirstFrameWhenTheyCanRun) {
    auto& parent = world().createObject("parent");
    auto& child = world().createObject("child", &parent);
    auto& viaParent = child.addComponent<Counter>();
    auto& disabled = world().createObject("disabled").addComponent<Counter>();
    disabled.setEnabled(false);
    parent.setActive(false);
    step(50);
    // Two ways of waiting, an inactive parent and a disabled component; after fifty steps neither
    // may have run, nor may either have been forgotten.
    EXPECT_EQ(viaParent.first + disabled.first, 0);
    parent.setActive(true);
    disabled.setEnabled(true);
    step();
    EXPECT_EQ(viaParent.first, 1);
    EXPECT_EQ(disabled.first, 1);
    EXPECT_EQ(viaParent.frames, 1);
    EXPECT_EQ(disabled.frames, 1);
    // Switched off and on again: no second first frame.
    disabled.setEnabled(false);
    parent.setActive(false);
    step(3);
    disabled.setEnabled(true);
    parent.setActive(true);
    step();
    EXPECT_EQ(viaParent.first, 1);
    EXPECT_EQ(disabled.first, 1);
    // One frame before the pause and one after it; the three steps between add none.
    EXPECT_EQ(disabled.frames, 2);
    // One destroyed while it waits is simply gone.
    auto& hidden = world().createObject("hidden");
    hidden.addComponent<Counter>();
    hidden.setActive(false);
    step();
    world().destroy(hidden);
    // The object never had its first frame, so its destruction must also clear it from whatever
    // line it was waiting in.
    step();
    EXPECT_EQ(world().find("hidden"), nullptr);
}

TEST_F(WorldTest, RemovalsThatKeepAskingForMoreStopAtTheRoundCapAndSaySoOnce) {
    // Every onDestroy of the chain writes here, so it must outlive the chain. The reset() further
    // down ends the first world while this is still in scope.
    int destroys = 0;
    auto& first = world().createObject("first");
    auto& chain = first.addComponent<Chain>();
    chain.destroys = &destroys;
    chain.limit = 1000; // far beyond the cap (and the world's shutdown ends it)
    world().destroy(first);
    step();
    // Each round removes one link and that link asks for the next, so the number of removals
    // equals the number of rounds, 16.
    EXPECT_EQ(destroys, engine::World::kMaxDestructionRounds);
    EXPECT_EQ(world().log().errorCount(), 1u);
    EXPECT_TRUE(world().log().containsError("16 rounds"));
    step();
    // The link left waiting at the cap starts the next step's rounds, which run to the cap again:
    // 16 and 16 make 32.
    EXPECT_EQ(destroys, 2 * engine::World::kMaxDestructionRounds) << "the rest goes on in the next step";
    EXPECT_EQ(world().log().errorCount(), 1u) << "said once";

    // A chain that ends within the cap finishes in its step, without a word.
    reset();
    // The reset gave a new world, so one step per tick has to be asked for again.
    stepPerTick();
    int chained = 0;
    auto& head = world().createObject("head");
    auto& link = head.addComponent<Chain>();
    link.destroys = &chained;
    // Exactly at the edge: the 16th removal asks for no further one, so all the rounds are used
    // and no error is due.
    link.limit = engine::World::kMaxDestructionRounds;
    world().destroy(head);
    step();
    EXPECT_EQ(chained, engine::World::kMaxDestructionRounds);
    EXPECT_EQ(world().log().errorCount(), 0u);
}

TEST_F(WorldTest, ConsumedInputIsSeenByLaterComponentsForOneStepAndIsNotPointerOverUI) {
    auto& watcher = world().createObject("watcher").addComponent<ConsumedWatcher>();
    // Made after the watcher, yet it runs before it because of its order of -1. With creation
    // order alone the watcher would miss the claim.
    world().createObject("taker").addComponent<SpaceTaker>();
    step();
    platform().pressKey(engine::Key::Space);
    step();
    EXPECT_TRUE(world().input().consumed());
    EXPECT_FALSE(world().input().isPointerOverUI()) << "where the pointer is stays apart";
    // Space is never released, but the taker acts on the moment it goes down, not on its being
    // held, so this step is not claimed.
    step();
    EXPECT_FALSE(world().input().consumed()) << "a new step starts unclaimed";
    EXPECT_EQ(watcher.seen, (std::vector<bool>{false, true, false}));
}

// A component out of the onFrame pass keeps every other callback, and comes
// back in its place by creation; woken during a pass, from the next step on.
TEST_F(WorldTest, AComponentOutOfTheFramePassComesBackInItsPlace) {
    auto& waker = world().createObject("waker").addComponent<Waker>(&journal, "waker");
    auto& rester = world().createObject("rester").addComponent<Rester>(&journal, "rester");
    recorder(world().createObject("last"), "last");
    rester.framesBeforeResting = 2;
    step(2);
    take();
    step(2);
    EXPECT_EQ(take(), (std::vector<std::string>{"waker.frame", "last.frame", "waker.after", "rester.after",
                                                "last.after", "waker.frame", "last.frame", "waker.after",
                                                "rester.after", "last.after"}));
    rester.framesBeforeResting = 1;
    rester.wake();
    step();
    EXPECT_EQ(take(), (std::vector<std::string>{"waker.frame", "rester.frame", "last.frame", "waker.after",
                                                "rester.after", "last.after"}));
    // Resting again; woken by a component that runs before it in the pass.
    waker.target = &rester;
    rester.framesBeforeResting = 1;
    step();
    EXPECT_EQ(take(), (std::vector<std::string>{"waker.frame", "last.frame", "waker.after", "rester.after",
                                                "last.after"}));
    step();
    EXPECT_EQ(take(), (std::vector<std::string>{"waker.frame", "rester.frame", "last.frame", "waker.after",
                                                "rester.after", "last.after"}));
    // Disabled and enabled while resting, it stays out; removed, it goes.
    rester.setEnabled(false);
    rester.setEnabled(true);
    step();
    EXPECT_EQ(take(), (std::vector<std::string>{"waker.frame", "last.frame", "waker.after", "rester.after",
                                                "last.after"}));
    world().destroy(rester);
    step();
    EXPECT_EQ(take(), (std::vector<std::string>{"waker.frame", "last.frame", "waker.after", "rester.after",
                                                "last.after", "rester.destroy"}));
    step();
    EXPECT_EQ(take(), (std::vector<std::string>{"waker.frame", "last.frame", "waker.after", "last.after"}));
}

// Removals asked with delays, out of order: each at its own step; those due
// in one step go in the order they were asked for.
TEST_F(WorldTest, DelayedRemovalsComeAtTheirStepsInTheOrderAsked) {
    std::vector<GameObject*> objects;
    for (const char* name : {"half", "quarter", "now", "quarterToo", "tenth"}) {
        objects.push_back(&world().createObject(name));
        recorder(*objects.back(), name);
    }
    step();
    take();
    world().destroy(*objects[0], 0.5f);
    world().destroy(*objects[1], 0.25f);
    world().destroy(*objects[2]);
    world().destroy(*objects[3], 0.25f);
    world().destroy(*objects[4], 0.1f);
    auto removals = [this] {
        std::vector<std::string> out;
        for (const std::string& s : take()) {
            if (s.ends_with(".destroy")) {
                out.push_back(s);
            }
        }
        return out;
    };
    std::vector<std::pair<int, std::vector<std::string>>> seen;
    for (int i = 1; i <= 130; ++i) {
        step();
        if (auto r = removals(); !r.empty()) {
            seen.emplace_back(i, r);
        }
    }
    // 0.1 s is 24 steps, 0.25 s 60, 0.5 s 120 (counted from the step they were asked in).
    const std::vector<std::pair<int, std::vector<std::string>>> expected{
        {1, {"now.destroy"}},
        {24, {"tenth.destroy"}},
        {60, {"quarter.destroy", "quarterToo.destroy"}},
        {120, {"half.destroy"}},
    };
    EXPECT_EQ(seen, expected);
}

// Removals due in the same step go in the order they were asked for, though
// the one asked for later falls due a little sooner.
TEST_F(WorldTest, RemovalsDueInOneStepGoInTheOrderAsked) {
    auto& late = world().createObject("late");
    auto& early = world().createObject("early");
    recorder(late, "late");
    recorder(early, "early");
    step();
    take();
    world().destroy(late, 0.2505f);
    world().destroy(early, 0.2501f); // both due at the 61st step from here
    std::vector<std::string> removals;
    for (int i = 1; i <= 70; ++i) {
        step();
        for (const std::string& s : take()) {
            if (s.ends_with(".destroy")) {
                removals.push_back(std::to_string(i) + " " + s);
            }
        }
    }
    EXPECT_EQ(removals, (std::vector<std::string>{"61 late.destroy", "61 early.destroy"}));
}

// Components come and go by the hundred (a tween each): look-ups and counts
// skip the places they leave, before and after the list closes up.
TEST_F(WorldTest, LookUpsSkipThePlacesRemovedComponentsLeave) {
    auto& holder = world().createObject("holder");
    std::vector<Counter*> counters;
    for (int i = 0; i < 40; ++i) {
        counters.push_back(&holder.addComponent<Counter>());
    }
    const std::size_t others = world().liveComponentCount() - counters.size();
    for (int round = 0; round < 3; ++round) {
        // The first ten go (fewer than half of the list: it keeps its holes),
        // then ten more (past half: it closes up).
        for (int i = 0; i < 10; ++i) {
            world().destroy(*counters[static_cast<std::size_t>(round * 10 + i)]);
        }
        step();
        EXPECT_EQ(world().liveComponentCount(), others + counters.size() - 10u * (round + 1u));
        EXPECT_EQ(world().findObjectOfType<Counter>(), counters[static_cast<std::size_t>(round * 10 + 10)]);
    }
    counters.push_back(&world().createObject("late").addComponent<Counter>());
    for (std::size_t i = 30; i < 40; ++i) {
        world().destroy(*counters[i]);
    }
    step();
    EXPECT_EQ(world().findObjectOfType<Counter>(), counters.back());
    EXPECT_EQ(world().liveComponentCount(), others + 1u);
    EXPECT_EQ(counters.back()->frames, 1);
}
