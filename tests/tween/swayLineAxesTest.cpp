// Moves and scales ease their three axes together (the exponential curves
// take their power of two once, and share it between tweens of the same
// times): every value must be the curve's own, axis by axis, to the bit.
#include "tween/swayLine.hpp"

#include "TweenProbe.hpp"
#include "tests/TestWorld.hpp"

#include <gtest/gtest.h>

#include <glm/vec3.hpp>

#include <cstring>
#include <string>
#include <vector>

using glintway::EasingMethod;
using glintway::swayLine;
using tweentest::Probe;

namespace {

constexpr float kDt = static_cast<float>(engine::World::kStepSeconds);

class swayLineAxes : public engine::TestWorld {
protected:
    swayLineAxes() { stepPerTick(); }
};

bool sameBits(glm::vec3 a, glm::vec3 b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The values a tween of this curve applies, running frame by running frame:
// time grows by the step in floats, each axis is eased alone.
std::vector<glm::vec3> expectedValues(EasingMethod curve, glm::vec3 start, glm::vec3 change, float duration) {
    std::vector<glm::vec3> out;
    float t = 0.0f;
    for (;;) {
        t += kDt;
        if (t >= duration) {
            return out;
        }
        out.emplace_back(curve(t, start.x, change.x, duration), curve(t, start.y, change.y, duration),
                         curve(t, start.z, change.z, duration));
    }
}

struct Tweened {
    engine::GameObject* object;
    Probe* probe;
    std::vector<glm::vec3> expected;
};

} // namespace

TEST_F(swayLineAxes, EveryAxisTakesItsCurvesValueToTheBit) {
    struct Case {
        const char* easeType;
        EasingMethod curve;
        bool scale;
        float duration;
    };
    // Pairs of the same curve and duration on one object (a tile's fly-in),
    // others between them with other times, and curves that go axis by axis.
    const Case cases[] = {
        {"easeInExpo", &swayLine::easeInExpo, false, 0.3f},
        {"easeInExpo", &swayLine::easeInExpo, true, 0.3f},
        {"Linear", &swayLine::easeNone, false, 0.25f},
        {"easeInExpo", &swayLine::easeInExpo, false, 0.45f},
        {"easeOutExpo", &swayLine::easeOutExpo, false, 0.3f},
        {"easeOutExpo", &swayLine::easeOutExpo, true, 0.3f},
        {"easeInExpo", &swayLine::easeInExpo, true, 0.45f},
        {"easeOutBounce", &swayLine::easeOutBounce, false, 0.5f},
        {"easeInOutSine", &swayLine::easeInOutSine, true, 0.2f},
    };
    const glm::vec3 target{2.5f, -1.0f, 0.0f};
    std::vector<Tweened> tweened;
    for (const Case& c : cases) {
        // A pair shares its object, as a tile's move and scale do.
        const Case* before = tweened.empty() ? nullptr : &cases[tweened.size() - 1];
        const bool pairs = before != nullptr && c.scale && !before->scale &&
                           std::strcmp(c.easeType, before->easeType) == 0 && c.duration == before->duration;
        engine::GameObject& o =
            pairs ? *tweened.back().object : world().createObject(std::string("o") + c.easeType);
        if (!pairs) {
            o.transform().setPosition({-3.0f, 0.5f, 7.0f});
            o.transform().setLocalScale({1.0f, 0.0f, 2.0f});
        }
        Probe& probe = world().createObject("probe").addComponent<Probe>();
        const glm::vec3 start = c.scale ? o.transform().localScale() : o.transform().position();
        tweened.push_back({&o, &probe, expectedValues(c.curve, start, target - start, c.duration)});
        auto args =
            swayLine::Params({"easeType", c.easeType, c.scale ? "scale" : "position", target, "duration",
                              c.duration, "onUpdate", "OnTweenUpdate", "onUpdateTarget", probe.gameObject()});
        if (c.scale) {
            swayLine::ScaleTo(o, args);
        } else {
            swayLine::MoveTo(o, args);
        }
    }
    step(150);
    for (std::size_t i = 0; i < tweened.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].easeType) + (cases[i].scale ? " scale" : " move"));
        const Tweened& t = tweened[i];
        ASSERT_EQ(t.probe->updates.size(), t.expected.size());
        for (std::size_t k = 0; k < t.expected.size(); ++k) {
            const auto* v = t.probe->updates[k].getIf<glm::vec3>();
            ASSERT_NE(v, nullptr);
            EXPECT_TRUE(sameBits(*v, t.expected[k])) << "frame " << k;
        }
    }
}

// A curve set on the component by hand is the one that runs, whichever it is.
TEST_F(swayLineAxes, ACurveSetByHandIsTheOneThatRuns) {
    const EasingMethod curves[] = {&swayLine::easeInQuad, &swayLine::easeInExpo, &swayLine::easeNone};
    for (EasingMethod curve : curves) {
        engine::GameObject& o = world().createObject("o");
        Probe& probe = o.addComponent<Probe>();
        swayLine::MoveTo(o, swayLine::Params({"easeType", "easeOutBounce", "position", glm::vec3(1, 2, 3),
                                              "duration", 0.2f, "onUpdate", "OnTweenUpdate"}));
        step(); // running: set up with easeOutBounce, one value applied
        swayLine& tween = *o.getComponent<swayLine>();
        tween.ease = curve;
        const float t = tween.time + kDt;
        step();
        ASSERT_EQ(probe.updates.size(), 2u);
        const glm::vec3 expected(curve(t, 0.0f, 1.0f, 0.2f), curve(t, 0.0f, 2.0f, 0.2f),
                                 curve(t, 0.0f, 3.0f, 0.2f));
        EXPECT_TRUE(sameBits(*probe.updates[1].getIf<glm::vec3>(), expected));
    }
}
