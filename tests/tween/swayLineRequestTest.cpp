/*
 * Follows a tween from a caller's key and value list to its callbacks. Params turns the list into
 * a shared table, a request such as MoveTo takes an object with that table, and stepping the world
 * lets the attached component run. The tests go in that order: the table, then what a request
 * refuses, overwrites or fills in, then who receives the update and completion calls. Callback
 * tests hang a Probe on an object and read what it recorded after stepping. Errors are counted
 * exactly, so loops over several cases call reset() first to begin with an empty log.
 */
#include "tween/swayLine.hpp"

#include "TweenProbe.hpp"
#include "tests/TestWorld.hpp"

#include <gtest/gtest.h>

#include <glm/vec3.hpp>

#include <regex>
#include <stdexcept>
#include <string>

using glintway::swayLine;
using glintway::TweenArgs;
using glintway::TweenTable;
using tweentest::Probe;

namespace {

// One tick is one step.
class swayLineRequests : public engine::TestWorld {
protected:
    // Tests that compare the number of callbacks with the number of step() calls depend on this.
    swayLineRequests() { stepPerTick(); }
    engine::GameObject& object(const char* name = "mover") { return world().createObject(name); }
};

} // namespace

// --- Params ----------------------------------------------------------------

TEST_F(swayLineRequests, ParamsKeepsEveryPairInOrder) {
    auto& target = object("gm");
    TweenTable t = swayLine::Params({"position", glm::vec3(1, 2, 3), "duration", 2, "isLocal", true,
                                     "onCompleteTarget", target, "easeType", "easeInQuad"});
    // Stops the test here on a null table, since the lines below dereference it.
    ASSERT_NE(t, nullptr);
    // Ten list entries make five pairs.
    EXPECT_EQ(t->size(), 5u);
    EXPECT_EQ(*t->getIf<glm::vec3>("position"), glm::vec3(1, 2, 3));
    EXPECT_EQ(*t->getIf<float>("duration"), 2.0f); // ints arrive as floats
    EXPECT_TRUE(*t->getIf<bool>("isLocal"));
    // Addresses are compared: the entry refers to the very object passed in, not to a copy or to
    // its name.
    EXPECT_EQ(t->get("onCompleteTarget")->object(), &target);
    EXPECT_EQ(t->get("Duration"), nullptr); // keys are case-sensitive
}

TEST_F(swayLineRequests, AnOddCountLogsAndYieldsNoTableAndNoTween) {
    auto& o = object();
    // Three entries leave the last key without a value. The whole list is refused, including the
    // complete first pair.
    TweenTable t = swayLine::Params({"position", glm::vec3(1, 0, 0), "duration"});
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(world().log().errorCount(), 1u);
    EXPECT_TRUE(world().log().containsError("SwayLine Error: Hash requires an even number of arguments!"));
    // Each request gets the null table. It must return without attaching a component and without a
    // second error, so the count below is still the one from Params.
    for (auto request : {&swayLine::MoveTo, &swayLine::MoveBy, &swayLine::ScaleTo, &swayLine::ScaleBy,
                         &swayLine::ValueTo, &swayLine::ColorTo, &swayLine::Vector2To, &swayLine::Launch}) {
        request(o, t);
    }
    EXPECT_EQ(o.componentCount(), 0u);
    EXPECT_EQ(world().log().errorCount(), 1u);
}

TEST_F(swayLineRequests, ARepeatedKeyOrAKeyThatIsNotTextThrows) {
    // A repeated key is refused rather than letting the later value win. Unlike an odd count,
    // which is logged, this throws.
    EXPECT_THROW((void)swayLine::Params({"duration", 1.0f, "duration", 2.0f}), std::invalid_argument);
    // Four entries pass the check for an even count; the third stands where a key belongs but is a
    // float.
    EXPECT_THROW((void)swayLine::Params({"position", glm::vec3(0), 3.0f, 1.0f}), std::invalid_argument);
    // Keys compare exactly: these two are different keys.
    EXPECT_NO_THROW((void)swayLine::Params({"delay", 1.0f, "Delay", 2.0f}));
}

// --- Requests ----------------------------------------------------------------

TEST_F(swayLineRequests, ValueRequestsWithoutTheirThreeKeysLogAndAttachNothing) {
    struct Case {
        void (*request)(engine::GameObject&, const TweenTable&);
        const char* name;
        // Serves as both 'from' and 'to', so each request gets values of its own type and nothing
        // but the absent key can cause the refusal.
        engine::Value from;
    };
    const Case cases[] = {
        {&swayLine::ValueTo, "ValueTo", 1.0f},
        {&swayLine::ColorTo, "ColorTo", engine::Color::white},
        {&swayLine::Vector2To, "Vector2To", glm::vec2(1, 1)},
    };
    for (const auto& k : cases) {
        // Three requests with three keys each give nine runs, each in a fresh world with a new
        // object and probe.
        for (const char* missing : {"onUpdate", "from", "to"}) {
            SCOPED_TRACE(std::string(k.name) + " without " + missing);
            reset();
            auto& o = object();
            auto& probe = o.addComponent<Probe>();
            TweenTable t = swayLine::Params({"onUpdate", "OnTweenUpdate", "from", k.from, "to", k.from,
                                             "index", 1.0f, "onComplete", "OnTweenComplete"});
            // Copies four of the five entries. 'index' and 'onComplete' stay in every time, so a
            // completion could arrive if a tween were started by mistake.
            TweenTable without = std::make_shared<TweenArgs>();
            for (const char* key : {"onUpdate", "from", "to", "index", "onComplete"}) {
                if (std::string(key) != missing) {
                    without->set(key, *t->get(key));
                }
            }
            k.request(o, without);
            EXPECT_EQ(o.componentCount(), 1u); // the probe only
            EXPECT_EQ(world().log().errorCount(), 1u);
            // The text is the same whichever of the three keys is absent; the request's name is
            // the part that varies.
            EXPECT_TRUE(world().log().containsError(
                std::string("SwayLine Error: ") + k.name +
                "() requires an 'onupdate' callback function and a 'from' and 'to' property."));
            // Gives a wrongly started tween time to call back before the probe is checked.
            step(5);
            EXPECT_TRUE(probe.updates.empty());
            EXPECT_TRUE(probe.completes.empty());
        }
    }
}

TEST_F(swayLineRequests, RequestsOverwriteTheKindKeysAndLaunchFillsIdAndTarget) {
    auto& o = object();
    // The kind keys contradict the request on purpose. MoveTo writes into the caller's own table,
    // so the results are read back from t: 'scale' becomes 'move' and 'by' becomes 'to'.
    auto t = swayLine::Params({"functionType", "scale", "functionSubType", "by", "valueType", "color",
                               "position", glm::vec3(1, 0, 0), "onUpdate", "x", "from", 1.0f, "to", 2.0f});
    swayLine::MoveTo(o, t);
    EXPECT_EQ(*t->getIf<std::string>("functionType"), "move");
    EXPECT_EQ(*t->getIf<std::string>("functionSubType"), "to");
    EXPECT_EQ(t->get("target")->object(), &o);
    const std::string id = *t->getIf<std::string>("id");
    // No 'id' was given, so one was generated. This pattern checks the grouping alone; the fixed
    // digits are checked in the GenerateID test.
    EXPECT_TRUE(
        std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
        << id;
    // The component and the table must carry the same id, so that either can identify the tween.
    EXPECT_EQ(o.getComponent<swayLine>()->id, id);

    // ValueTo overwrites both kind keys here, 'move' and 'color', but leaves the id alone because
    // the caller supplied one.
    auto v = swayLine::Params({"functionType", "move", "valueType", "color", "onUpdate", "x", "from", 1.0f,
                               "to", 2.0f, "id", "mine"});
    swayLine::ValueTo(o, v);
    EXPECT_EQ(*v->getIf<std::string>("functionType"), "value");
    EXPECT_EQ(*v->getIf<std::string>("valueType"), "value");
    EXPECT_EQ(*v->getIf<std::string>("id"), "mine"); // a caller's id is kept
}

TEST_F(swayLineRequests, GenerateIdGivesDistinctLowercaseIdentifiers) {
    const std::string a = swayLine::GenerateID();
    const std::string b = swayLine::GenerateID();
    EXPECT_EQ(a.size(), 36u);
    EXPECT_NE(a, b);
    // The 4 opening the third group and the 8, 9, a or b opening the fourth mark a random UUID.
    // With 32 hex digits and 4 hyphens the length is 36.
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    EXPECT_TRUE(std::regex_match(b, form)) << b;
}

TEST_F(swayLineRequests, EaseTypeIsReadInItsTextForm) {
    auto& o = object();
    // A number under a key that expects text is converted, not refused: 7.5f becomes "7.5". That
    // names no curve, so the tween runs with easeNone.
    swayLine::MoveTo(o, swayLine::Params({"position", glm::vec3(1, 0, 0), "easeType", 7.5f}));
    auto* s = o.getComponent<swayLine>();
    EXPECT_EQ(s->easingType, "7.5");
    step(2);
    EXPECT_EQ(s->ease, &swayLine::easeNone);
    EXPECT_EQ(TweenArgs::textOf(true), "true");
    EXPECT_EQ(TweenArgs::textOf(glm::vec3(1, 2.5f, 3)), "(1, 2.5, 3)");
    EXPECT_EQ(TweenArgs::textOf(o), "mover");
    // An empty value gives empty text rather than an error.
    EXPECT_EQ(TweenArgs::textOf(engine::Value()), "");
}

// --- Callbacks ---------------------------------------------------------------

TEST_F(swayLineRequests, UpdatesCarryEachFrameValueToTheAnimatedObjectByDefault) {
    auto& o = object();
    auto& probe = o.addComponent<Probe>();
    // No 'onUpdateTarget' is given, so the calls go to the moving object. The caller's
    // 'onUpdateParams' is text, yet the probe receives a vec3: each frame's value takes its place.
    swayLine::MoveTo(o, swayLine::Params({"position", glm::vec3(0, 0, 6), "duration", 0.1f, "onUpdate",
                                          "OnTweenUpdate", "onUpdateParams", "overwritten"}));
    for (int i = 1; i <= 4; ++i) {
        step();
        // Exactly one update per step; the assertion also protects back() from an empty list.
        ASSERT_EQ(probe.updates.size(), static_cast<std::size_t>(i));
        const auto* v = probe.updates.back().getIf<glm::vec3>();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(*v, o.transform().position()); // applied before the callback
    }
}

TEST_F(swayLineRequests, CompletionGoesToItsTargetWithItsParamsAfterTheFinalValue) {
    auto& player = object("PlayerAvatarCube");
    player.transform().setPosition(glm::vec3(0, 3, 0));
    auto& playerProbe = player.addComponent<Probe>();
    auto& manager = object("GameManager");
    auto& managerProbe = manager.addComponent<Probe>();
    // The manager's probe notes where the player stands at the moment of the call. Looking after
    // the tween could not show whether the final value was written before the completion or after
    // it.
    managerProbe.watched = &player;
    swayLine::MoveTo(player, swayLine::Params({"position", glm::vec3(0, 0, 0), "duration", 0.3f, "easeType",
                                               "easeOutBounce", "onComplete", "OnTweenComplete",
                                               "onCompleteTarget", manager, "onCompleteParams", 7.0f}));
    // Runs well past the 0.3 s duration, so a repeated completion would show in the count.
    stepSeconds(0.5);
    EXPECT_TRUE(playerProbe.completes.empty());
    ASSERT_EQ(managerProbe.completes.size(), 1u);
    EXPECT_EQ(*managerProbe.completes[0].getIf<float>(), 7.0f);
    EXPECT_NEAR(managerProbe.positionsAtComplete[0].y, 0.0f, 1e-6f);
}

TEST_F(swayLineRequests, AReceiverWithoutTheMethodIsSilent) {
    auto& o = object();
    auto& other = object("other");
    // Neither object has a Probe. 'Nothing' goes to the mover by default and 'NoSuchMethod' to the
    // other object, and both are dropped without a log entry, while the move still reaches its
    // goal.
    swayLine::MoveTo(o,
                     swayLine::Params({"position", glm::vec3(1, 0, 0), "duration", 0.1f, "onUpdate",
                                       "Nothing", "onComplete", "NoSuchMethod", "onCompleteTarget", other}));
    stepSeconds(0.3);
    EXPECT_EQ(o.transform().position(), glm::vec3(1, 0, 0));
    EXPECT_TRUE(world().log().entries().empty());
}

TEST_F(swayLineRequests, ABadCallbackEntryStopsOnlyThatCallbackAndIsLoggedOnce) {
    struct Case {
        const char* label;
        const char* key;
        engine::Value bad;
        const char* logged;
        bool updatesArrive;
        bool completionArrives;
    };
    // Two mistakes, each tried on both callbacks: a method name that is not text and a receiver
    // that is not an object. The "GameManager" case shows that a receiver is not looked up by
    // name.
    const Case cases[] = {
        {"update name not text", "onUpdate", 4.0f, "'onUpdate' must be text", false, true},
        {"completion name not text", "onComplete", true, "'onComplete' must be text", true, false},
        {"update receiver not an object", "onUpdateTarget", 1.0f, "'onUpdateTarget' holds no live object",
         false, true},
        {"completion receiver not an object", "onCompleteTarget", "GameManager",
         "'onCompleteTarget' holds no live object", true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        reset();
        auto& o = object();
        auto& probe = o.addComponent<Probe>();
        auto t = swayLine::Params({"position", glm::vec3(2, 0, 0), "duration", 0.2f, "onUpdate",
                                   "OnTweenUpdate", "onComplete", "OnTweenComplete"});
        // set() replaces the method names already in the table and adds the target keys, which are
        // not. Giving a key twice to Params would throw instead.
        t->set(k.key, k.bad);
        swayLine::MoveTo(o, t);
        stepSeconds(0.4);
        EXPECT_EQ(o.transform().position(), glm::vec3(2, 0, 0)); // the tween itself ran
        EXPECT_EQ(!probe.updates.empty(), k.updatesArrive);
        EXPECT_EQ(probe.completes.size(), k.completionArrives ? 1u : 0u);
        // Updates recur throughout the tween, so a bad update entry is met again and again but
        // reported once.
        EXPECT_EQ(world().log().errorCount(), 1u);
        EXPECT_TRUE(world().log().containsError(std::string("SwayLine Error: ") + k.logged));
    }
}

TEST_F(swayLineRequests, AReceiverDestroyedMidwayIsLoggedOnceAndTheTweenEnds) {
    auto& o = object();
    auto& receiver = object("receiver");
    auto& ownProbe = o.addComponent<Probe>();
    swayLine::MoveTo(
        o, swayLine::Params({"position", glm::vec3(2, 0, 0), "duration", 0.3f, "onUpdate", "OnTweenUpdate",
                             "onUpdateTarget", receiver, "onComplete", "OnTweenComplete"}));
    receiver.addComponent<Probe>();
    step(5);
    // The receiver goes away while the tween is still running, after its first updates.
    world().destroy(receiver);
    stepSeconds(0.5);
    EXPECT_EQ(world().log().errorCount(), 1u);
    EXPECT_TRUE(world().log().containsError("SwayLine Error: 'onUpdateTarget' holds no live object"));
    EXPECT_EQ(ownProbe.completes.size(), 1u);
    // Updates meant for the lost receiver do not fall back to the moving object, although its
    // probe has the method. The completion has no target of its own and still arrives there.
    EXPECT_TRUE(ownProbe.updates.empty());
}
