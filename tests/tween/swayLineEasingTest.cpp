/*
 * Checks the easing curves against separately written unit shapes, then the lookup that turns a
 * name into a curve. A curve takes elapsed time, start, change and duration, while a shape takes
 * the fraction of time passed, so the expected value is start plus change times shape. One table
 * of names, curves and shapes drives the endpoint, inner-point and lookup tests. Separate tests
 * cover exact endpoints, the limits of the bounce, the overshoot of the back curves and names that
 * fall back to easeNone.
 */
#include "tween/swayLine.hpp"

#include "tests/TestWorld.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using glintway::EasingMethod;
using glintway::swayLine;

namespace {

// Reference shapes on the unit interval, written from the curves' usual
// definitions (not the code's arrangement): value = b + c * shape(t / d).
using Shape = float (*)(float x);

constexpr float kPi = 3.14159274f;

float power(float v, int n) {
    float r = 1.0f;
    for (int i = 0; i < n; ++i) {
        r *= v;
    }
    return r;
}

template <int N>
float inPow(float x) {
    return power(x, N);
}
// The in-curve turned about the centre: for N = 2 and x = 0.25 it gives 1 - 0.75 * 0.75 = 0.4375.
template <int N>
float outPow(float x) {
    return 1.0f - power(1.0f - x, N);
}
template <int N>
float inOutPow(float x) {
    // This factor makes the halves meet at one half. For N = 3, k is 4 and 4 * 0.5^3 = 0.5 from
    // either side.
    const float k = power(2.0f, N - 1);
    return x < 0.5f ? k * power(x, N) : 1.0f - k * power(1.0f - x, N);
}

float bounceOut(float x) {
    // Four parabolas of width 1, 1/2, 1/4 and 1/8 of 1/2.75 each side.
    const float n = 7.5625f;
    if (x < 1.0f / 2.75f) {
        return n * x * x;
    }
    // From here on y is the distance from the arc's lowest point. At x = 1.5/2.75 the value is
    // 0.75; at both ends of the arc n * y * y is 0.25, which brings the value back to 1.
    if (x < 2.0f / 2.75f) {
        const float y = x - 1.5f / 2.75f;
        return 1.0f - (0.25f - n * y * y);
    }
    if (x < 2.5f / 2.75f) {
        const float y = x - 2.25f / 2.75f;
        return 1.0f - (0.0625f - n * y * y);
    }
    const float y = x - 2.625f / 2.75f;
    return 1.0f - (0.015625f - n * y * y);
}

// The name serves both as the failure label and as the key for the lookup test, so it must be
// spelled exactly as getEasingMethod expects it.
struct CurveCase {
    const char* name;
    EasingMethod curve;
    Shape shape;
};

// The table is built on the first call and then shared by reference. The lambdas capture nothing,
// which lets them convert to the plain function pointer Shape.
const std::vector<CurveCase>& curveCases() {
    static const std::vector<CurveCase> cases = {
        {"easeNone", &swayLine::easeNone,
         [](float x) {
             return x;
         }},
        {"easeInQuad", &swayLine::easeInQuad, &inPow<2>},
        {"easeOutQuad", &swayLine::easeOutQuad, &outPow<2>},
        {"easeInOutQuad", &swayLine::easeInOutQuad, &inOutPow<2>},
        {"easeInCubic", &swayLine::easeInCubic, &inPow<3>},
        {"easeOutCubic", &swayLine::easeOutCubic, &outPow<3>},
        {"easeInOutCubic", &swayLine::easeInOutCubic, &inOutPow<3>},
        {"easeInQuart", &swayLine::easeInQuart, &inPow<4>},
        {"easeOutQuart", &swayLine::easeOutQuart, &outPow<4>},
        {"easeInOutQuart", &swayLine::easeInOutQuart, &inOutPow<4>},
        {"easeInQuint", &swayLine::easeInQuint, &inPow<5>},
        {"easeOutQuint", &swayLine::easeOutQuint, &outPow<5>},
        {"easeInOutQuint", &swayLine::easeInOutQuint, &inOutPow<5>},
        {"easeInSine", &swayLine::easeInSine,
         [](float x) {
             return 1.0f - std::cos(x * kPi / 2.0f);
         }},
        {"easeOutSine", &swayLine::easeOutSine,
         [](float x) {
             return std::sin(x * kPi / 2.0f);
         }},
        {"easeInOutSine", &swayLine::easeInOutSine,
         [](float x) {
             return (1.0f - std::cos(x * kPi)) / 2.0f;
         }},
        {"easeInExpo", &swayLine::easeInExpo,
         [](float x) {
             // At x = 0 this gives 2^-10, not 0, so the shape is compared at inner points only.
             // The endpoint test expects the start and end values directly.
             return std::exp2(10.0f * x - 10.0f);
         }},
        {"easeOutExpo", &swayLine::easeOutExpo,
         [](float x) {
             return 1.0f - std::exp2(-10.0f * x);
         }},
        {"easeInOutExpo", &swayLine::easeInOutExpo,
         [](float x) {
             // Both halves reach 0.5 in the middle, where the exponent is 0 and the power is 1.
             return x < 0.5f ? std::exp2(20.0f * x - 10.0f) / 2.0f
                             : 1.0f - std::exp2(10.0f - 20.0f * x) / 2.0f;
         }},
        // Period 0.3 of the duration, phase a quarter period.
        {"easeInElastic", &swayLine::easeInElastic,
         [](float x) {
             const float y = x - 1.0f;
             // At x = 1 the sine's argument is minus a quarter turn, so the sine is -1 and the
             // leading minus makes the result 1.
             return -std::exp2(10.0f * y) * std::sin((y - 0.075f) * (2.0f * kPi / 0.3f));
         }},
        {"easeOutElastic", &swayLine::easeOutElastic,
         [](float x) {
             return 1.0f + std::exp2(-10.0f * x) * std::sin((x - 0.075f) * (2.0f * kPi / 0.3f));
         }},
        // Period 0.45 of the duration on the doubled clock.
        {"easeInOutElastic", &swayLine::easeInOutElastic,
         [](float x) {
             const float v = 2.0f * x - 1.0f;
             // At the midpoint v is 0 and the wave is -1, so the two branches agree on 0.5.
             const float wave = std::sin((v - 0.1125f) * (2.0f * kPi / 0.45f));
             return x < 0.5f ? -0.5f * std::exp2(10.0f * v) * wave
                             : 1.0f + 0.5f * std::exp2(-10.0f * v) * wave;
         }},
        {"easeInBounce", &swayLine::easeInBounce,
         [](float x) {
             return 1.0f - bounceOut(1.0f - x);
         }},
        {"easeOutBounce", &swayLine::easeOutBounce, &bounceOut},
        {"easeInOutBounce", &swayLine::easeInOutBounce,
         [](float x) {
             return x < 0.5f ? (1.0f - bounceOut(1.0f - 2.0f * x)) / 2.0f
                             : (1.0f + bounceOut(2.0f * x - 1.0f)) / 2.0f;
         }},
        {"easeInBack", &swayLine::easeInBack,
         [](float x) {
             return 2.70158f * x * x * x - 1.70158f * x * x;
         }},
        {"easeOutBack", &swayLine::easeOutBack,
         [](float x) {
             const float y = x - 1.0f;
             return 1.0f + 2.70158f * y * y * y + 1.70158f * y * y;
         }},
        {"easeInOutBack", &swayLine::easeInOutBack,
         [](float x) {
             // At u = 1 both branches give 0.5 whatever s is, because s cancels out; s sets only
             // the depth of the overshoot.
             const float s = 2.5949095f;
             const float u = 2.0f * x;
             if (u < 1.0f) {
                 return u * u * ((s + 1.0f) * u - s) / 2.0f;
             }
             const float v = u - 2.0f;
             return (v * v * ((s + 1.0f) * v + s) + 2.0f) / 2.0f;
         }},
    };
    return cases;
}

// Start value, change and duration, in the order the curves take them after the time. The change
// is relative: 40 with -25 ends at 15.
struct Frame {
    float b;
    float c;
    float d;
};

// A move, a negative change (the camera's 40 to 15) and a long, large one.
const Frame kFrames[] = {{2.0f, 3.0f, 2.0f}, {40.0f, -25.0f, 1.0f}, {-5.0f, 12.0f, 0.3f}};

// A few float steps of the values involved: the two sides round differently.
float tolerance(const Frame& f) {
    // Rounding error grows with the size of the values, so the allowance does too: for 40 to 15 it
    // is 2e-6 * 40 = 8e-5. The floor of 1 keeps it from vanishing near zero.
    return 2e-6f * std::max({1.0f, std::fabs(f.b), std::fabs(f.b + f.c)});
}

} // namespace

TEST(swayLineEasing, EveryCurveStartsAtTheStartAndEndsAtTheEnd) {
    // The count makes a row added to or dropped from the table a deliberate change here as well.
    ASSERT_EQ(curveCases().size(), 28u);
    for (const auto& k : curveCases()) {
        for (const Frame& f : kFrames) {
            SCOPED_TRACE(std::string(k.name) + " d=" + std::to_string(f.d));
            EXPECT_NEAR(k.curve(0.0f, f.b, f.c, f.d), f.b, tolerance(f));
            EXPECT_NEAR(k.curve(f.d, f.b, f.c, f.d), f.b + f.c, tolerance(f));
        }
    }
}

TEST(swayLineEasing, InnerPointsMatchTheReferenceShapes) {
    const float fractions[] = {0.1f, 0.25f, 0.4f, 0.5f, 0.6f, 0.75f, 0.9f};
    for (const auto& k : curveCases()) {
        for (const Frame& f : kFrames) {
            for (float fraction : fractions) {
                const float t = fraction * f.d;
                // The product in t may round, so the fraction is derived again from t. The shape
                // then sees the same quotient as the curve rather than the nominal fraction.
                const float x = t / f.d;
                SCOPED_TRACE(std::string(k.name) + " x=" + std::to_string(x) + " d=" + std::to_string(f.d));
                EXPECT_NEAR(k.curve(t, f.b, f.c, f.d), f.b + f.c * k.shape(x), tolerance(f));
            }
        }
    }
}

TEST(swayLineEasing, TheGuardedEndsAreExact) {
    // The expo and elastic curves test t = 0, t = d, x = 1 and u = 2 exactly
    // and return b or b + c without arithmetic.
    const EasingMethod guarded[] = {&swayLine::easeInExpo, &swayLine::easeInOutExpo, &swayLine::easeInElastic,
                                    &swayLine::easeOutElastic, &swayLine::easeInOutElastic};
    // Exact comparison suits only curves that return the start without arithmetic. easeOutExpo is
    // therefore in the end list alone, and easeInExpo in the start list alone.
    for (EasingMethod curve : guarded) {
        EXPECT_EQ(curve(0.0f, 0.1f, 0.7f, 0.3f), 0.1f);
    }
    const EasingMethod guardedEnd[] = {&swayLine::easeOutExpo, &swayLine::easeInOutExpo,
                                       &swayLine::easeInElastic, &swayLine::easeOutElastic,
                                       &swayLine::easeInOutElastic};
    for (EasingMethod curve : guardedEnd) {
        EXPECT_EQ(curve(0.3f, 0.1f, 0.7f, 0.3f), 0.1f + 0.7f);
    }
}

TEST(swayLineEasing, KnownValuesOfTheBounce) {
    // Exact in binary: the bounce's parabolas meet these heights.
    EXPECT_FLOAT_EQ(swayLine::easeOutBounce(0.25f, 0.0f, 1.0f, 1.0f), 0.47265625f);
    // Second arc: y = 0.5 - 1.5/2.75 = -0.04545, so n * y * y = 0.015625 and the height is 0.75 +
    // 0.015625.
    EXPECT_FLOAT_EQ(swayLine::easeOutBounce(0.5f, 0.0f, 1.0f, 1.0f), 0.765625f);
    EXPECT_FLOAT_EQ(swayLine::easeOutBounce(0.75f, 0.0f, 1.0f, 1.0f), 0.97265625f);
    EXPECT_NEAR(swayLine::easeOutBounce(0.8f, 0.0f, 1.0f, 1.0f), 0.94f, 1e-6f);
}

TEST(swayLineEasing, BounceNeverGoesBeyondTheEndAndTouchesItAtTheBreakpoints) {
    const float eps = 1e-6f;
    for (const Frame& f : kFrames) {
        // With a negative change the end lies below the start, so the bounds are sorted first. The
        // slack follows the size of the change: 25e-6 for 40 to 15.
        const float lo = std::min(f.b, f.b + f.c) - eps * std::fabs(f.c);
        const float hi = std::max(f.b, f.b + f.c) + eps * std::fabs(f.c);
        for (int i = 0; i <= 10000; ++i) {
            const float t = f.d * static_cast<float>(i) / 10000.0f;
            for (EasingMethod curve :
                 {&swayLine::easeOutBounce, &swayLine::easeInBounce, &swayLine::easeInOutBounce}) {
                const float v = curve(t, f.b, f.c, f.d);
                ASSERT_GE(v, lo) << "t=" << t;
                ASSERT_LE(v, hi) << "t=" << t;
            }
        }
        // The arcs join at these fractions, and each join lies on the end value itself.
        for (float x : {1.0f / 2.75f, 2.0f / 2.75f, 2.5f / 2.75f, 1.0f}) {
            EXPECT_NEAR(swayLine::easeOutBounce(x * f.d, f.b, f.c, f.d), f.b + f.c, 4e-6f * std::fabs(f.c))
                << x;
        }
    }
}

TEST(swayLineEasing, BackCurvesOvershoot) {
    // Each extreme starts from the opposite end of the unit range, so that samples have to move it
    // to the overshoot.
    float inLowest = 1.0f;
    float outHighest = 0.0f;
    float inOutLowest = 1.0f;
    float inOutHighest = 0.0f;
    for (int i = 0; i <= 1000; ++i) {
        const float t = static_cast<float>(i) / 1000.0f;
        inLowest = std::min(inLowest, swayLine::easeInBack(t, 0.0f, 1.0f, 1.0f));
        outHighest = std::max(outHighest, swayLine::easeOutBack(t, 0.0f, 1.0f, 1.0f));
        inOutLowest = std::min(inOutLowest, swayLine::easeInOutBack(t, 0.0f, 1.0f, 1.0f));
        inOutHighest = std::max(inOutHighest, swayLine::easeInOutBack(t, 0.0f, 1.0f, 1.0f));
    }
    // About a tenth of the change against it first, and past the end after.
    EXPECT_NEAR(inLowest, -0.1002f, 5e-4f);
    EXPECT_NEAR(outHighest, 1.1002f, 5e-4f);
    // The in-out curve uses the larger constant, which dips about 0.2 in its own half; halving
    // that gives 0.1 again.
    EXPECT_NEAR(inOutLowest, -0.1f, 5e-3f);
    EXPECT_NEAR(inOutHighest, 1.1f, 5e-3f);
    // The first move is against the change.
    EXPECT_LT(swayLine::easeInBack(0.2f, 10.0f, 5.0f, 1.0f), 10.0f);
}

// --- Name lookup -------------------------------------------------------------

class swayLineLookup : public engine::TestWorld {
protected:
    // Runs the lookup on a new component each time, so no result carries over from an earlier
    // name.
    EasingMethod lookUp(const std::string& name) {
        auto& s = world().createObject("holder").addComponent<swayLine>();
        s.easingType = name;
        // Cleared so that the pointer returned must have been set by getEasingMethod.
        s.ease = nullptr;
        s.getEasingMethod();
        return s.ease;
    }
};

TEST_F(swayLineLookup, EveryCurveByItsOwnName) {
    for (const auto& k : curveCases()) {
        EXPECT_EQ(lookUp(k.name), k.curve) << k.name;
    }
}

TEST_F(swayLineLookup, LinearAliasesAndUnknownNamesAreEaseNone) {
    // Matching is exact: a different case or a trailing space already makes the name unknown, and
    // unknown names give easeNone, not null.
    for (const char* name : {"easeIn", "easeOut", "easeInOut", "easeNone", "linear", "Linear", "",
                             "EaseInQuad", "easeinquad", "easeInQuad ", "spring", "punch"}) {
        EXPECT_EQ(lookUp(name), &swayLine::easeNone) << '"' << name << '"';
    }
}
