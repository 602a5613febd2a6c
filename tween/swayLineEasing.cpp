// The easing curves of swayLine, all in single precision: x = t / d; the
// in-out curves use u = t / (d / 2) and switch halves at u = 1.

#include "tween/swayLine.hpp"

#include <cmath>
#include <numbers>

namespace glintway {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kHalfPi = kPi / 2.0f;
constexpr float kTwoPi = kPi * 2.0f;

// Period factors of the elastic curves; the in-out one is 0.3 × 1.5 in floats.
constexpr float kElasticPeriod = 0.3f;
constexpr float kInOutElasticPeriod = kElasticPeriod * 1.5f;

// Breakpoints and offsets of the bounce, in units of the duration.
constexpr float kBounce1 = 1.0f / 2.75f;
// Sums to 1 at each breakpoint, so neighbouring arcs meet there: at x = 2 / 2.75 the second arc
// gives 7.5625 * (0.5 / 2.75)^2 + 0.75 = 1, and so does the third.
constexpr float kBounce2 = 2.0f / 2.75f;
constexpr float kBounce3 = 2.5f / 2.75f;
constexpr float kBounceOffset1 = 1.5f / 2.75f;
constexpr float kBounceOffset2 = 2.25f / 2.75f;
constexpr float kBounceOffset3 = 2.625f / 2.75f;
// Equals 2.75 squared, so the first parabola reaches 1 at x = 1 / 2.75. Changing it alone would
// make the arcs jump.
constexpr float kBounceScale = 7.5625f;

// Overshoot of the back curves (about a tenth of the change).
constexpr float kBack = 1.70158f;
constexpr float kBackPlus1 = kBack + 1.0f;
// The in-out curve halves its result, so it needs a larger overshoot factor to still dip about a
// tenth of the change.
constexpr float kInOutBack = static_cast<float>(1.70158 * 1.525);
constexpr float kInOutBackPlus1 = static_cast<float>(1.70158 * 1.525 + 1.0);

float pow2(float y) {
    return std::exp2(y);
}

} // namespace

// Needs a nonzero d: with t and d both zero the division gives NaN.
float swayLine::easeNone(float t, float b, float c, float d) {
    return t * c / d + b;
}

float swayLine::easeInQuad(float t, float b, float c, float d) {
    const float x = t / d;
    return c * (x * x) + b;
}

float swayLine::easeOutQuad(float t, float b, float c, float d) {
    const float x = t / d;
    // Parabola with its peak at x = 1, so the speed falls to zero at the end; x = 0.5 already
    // gives 0.75 of the change.
    return -c * x * (x - 2.0f) + b;
}

float swayLine::easeInOutQuad(float t, float b, float c, float d) {
    const float u = t / (d * 0.5f);
    if (u < 1.0f) {
        return c / 2.0f * (u * u) + b;
    }
    const float v = u - 1.0f;
    // Starts from c / 2 at v = 0, where the first half stops, and reaches c at v = 1.
    return -c / 2.0f * (v * (v - 2.0f) - 1.0f) + b;
}

float swayLine::easeInCubic(float t, float b, float c, float d) {
    const float x = t / d;
    return c * (x * x * x) + b;
}

float swayLine::easeOutCubic(float t, float b, float c, float d) {
    // y runs from -1 to 0, so the cube plus one runs from 0 to 1.
    const float y = t / d - 1.0f;
    return c * (y * y * y + 1.0f) + b;
}

float swayLine::easeInOutCubic(float t, float b, float c, float d) {
    const float u = t / (d * 0.5f);
    if (u < 1.0f) {
        return c / 2.0f * (u * u * u) + b;
    }
    const float v = u - 2.0f;
    return c / 2.0f * (v * v * v + 2.0f) + b;
}

float swayLine::easeInQuart(float t, float b, float c, float d) {
    const float x = t / d;
    return c * (x * x * x * x) + b;
}

float swayLine::easeOutQuart(float t, float b, float c, float d) {
    const float y = t / d - 1.0f;
    // An even power loses the sign of y, hence the negated form here, where the cubic and quintic
    // curves add one.
    return -c * (y * y * y * y - 1.0f) + b;
}

float swayLine::easeInOutQuart(float t, float b, float c, float d) {
    const float u = t / (d * 0.5f);
    if (u < 1.0f) {
        return c / 2.0f * (u * u * u * u) + b;
    }
    const float v = u - 2.0f;
    // v runs from -1 to 0: the bracket goes from -1 to -2, which takes the result from c / 2 to c.
    return -c / 2.0f * (v * v * v * v - 2.0f) + b;
}

float swayLine::easeInQuint(float t, float b, float c, float d) {
    const float x = t / d;
    return c * (x * x * x * x * x) + b;
}

float swayLine::easeOutQuint(float t, float b, float c, float d) {
    const float y = t / d - 1.0f;
    return c * (y * y * y * y * y + 1.0f) + b;
}

float swayLine::easeInOutQuint(float t, float b, float c, float d) {
    const float u = t / (d * 0.5f);
    if (u < 1.0f) {
        return c / 2.0f * (u * u * u * u * u) + b;
    }
    const float v = u - 2.0f;
    return c / 2.0f * (v * v * v * v * v + 2.0f) + b;
}

float swayLine::easeInSine(float t, float b, float c, float d) {
    return -c * std::cos(t / d * kHalfPi) + c + b;
}

float swayLine::easeOutSine(float t, float b, float c, float d) {
    return c * std::sin(t / d * kHalfPi) + b;
}

float swayLine::easeInOutSine(float t, float b, float c, float d) {
    return -c / 2.0f * (std::cos(t * kPi / d) - 1.0f) + b;
}

float swayLine::easeInExpo(float t, float b, float c, float d) {
    // The power is 2^-10 at t = 0, not zero; without this case the tween would start c / 1024 away
    // from b.
    if (t == 0.0f) {
        return b;
    }
    return c * pow2(10.0f * (t / d - 1.0f)) + b;
}

float swayLine::easeOutExpo(float t, float b, float c, float d) {
    // Mirror of easeInExpo: the formula would stop c / 1024 short, so the end value is returned
    // directly when t equals d.
    if (t == d) {
        return b + c;
    }
    return c * (1.0f - pow2(-10.0f * t / d)) + b;
}

float swayLine::easeInOutExpo(float t, float b, float c, float d) {
    if (t == 0.0f) {
        return b;
    }
    if (t == d) {
        return b + c;
    }
    const float u = t / (d * 0.5f);
    if (u < 1.0f) {
        return c / 2.0f * pow2(10.0f * (u - 1.0f)) + b;
    }
    // Both halves give c / 2 at u = 1, since the power is 1 there.
    return c / 2.0f * (2.0f - pow2(-10.0f * (u - 1.0f))) + b;
}

float swayLine::easeInElastic(float t, float b, float c, float d) {
    if (t == 0.0f) {
        return b;
    }
    const float x = t / d;
    if (x == 1.0f) {
        return b + c;
    }
    const float p = d * kElasticPeriod;
    // A quarter period of phase shift puts the sine at -1 when y = 0, so the formula also tends to
    // b + c at the end.
    const float s = p / 4.0f;
    const float y = x - 1.0f;
    // d cancels out of the sine's argument, so the number of swings is the same for any duration.
    return -(c * pow2(10.0f * y) * std::sin((y * d - s) * kTwoPi / p)) + b;
}

float swayLine::easeOutElastic(float t, float b, float c, float d) {
    if (t == 0.0f) {
        return b;
    }
    const float x = t / d;
    // Without this case the sine, 0.5 at x = 1, would leave the value c / 2048 past the end.
    if (x == 1.0f) {
        return b + c;
    }
    const float p = d * kElasticPeriod;
    const float s = p / 4.0f;
    return c * pow2(-10.0f * x) * std::sin((x * d - s) * kTwoPi / p) + c + b;
}

float swayLine::easeInOutElastic(float t, float b, float c, float d) {
    if (t == 0.0f) {
        return b;
    }
    const float u = t / (d * 0.5f);
    // t equal to d gives exactly 2, because halving d loses no precision.
    if (u == 2.0f) {
        return b + c;
    }
    const float p = d * kInOutElasticPeriod;
    const float s = p / 4.0f;
    const float v = u - 1.0f;
    if (u < 1.0f) {
        return -0.5f * c * pow2(10.0f * v) * std::sin((v * d - s) * kTwoPi / p) + b;
    }
    // At v = 0 the sine is -1, giving -c / 2 + c, the same midpoint the first half approaches.
    return 0.5f * c * pow2(-10.0f * v) * std::sin((v * d - s) * kTwoPi / p) + c + b;
}

float swayLine::easeOutBounce(float t, float b, float c, float d) {
    const float x = t / d;
    if (x < kBounce1) {
        return c * (kBounceScale * (x * x)) + b;
    }
    if (x < kBounce2) {
        // Measured from the middle of the arc, where the value dips to 0.75 of the change before
        // rising to the full change again.
        const float y = x - kBounceOffset1;
        return c * (kBounceScale * (y * y) + 0.75f) + b;
    }
    if (x < kBounce3) {
        const float y = x - kBounceOffset2;
        return c * (kBounceScale * (y * y) + 0.9375f) + b;
    }
    const float y = x - kBounceOffset3;
    return c * (kBounceScale * (y * y) + 0.984375f) + b;
}

float swayLine::easeInBounce(float t, float b, float c, float d) {
    // Runs the out curve backwards in time and subtracts it from the change. The start passed is 0
    // so that b is added only once.
    return c - easeOutBounce(d - t, 0.0f, c, d) + b;
}

float swayLine::easeInOutBounce(float t, float b, float c, float d) {
    if (t < d * 0.5f) {
        return easeInBounce(t * 2.0f, 0.0f, c, d) * 0.5f + b;
    }
    // Second half of the time, mapped back to 0..d. For t = 0.75d the inner curve runs at 0.5d and
    // gives 0.765625c, so the result is 0.8828125c + b.
    return easeOutBounce(t * 2.0f - d, 0.0f, c, d) * 0.5f + c * 0.5f + b;
}

float swayLine::easeInBack(float t, float b, float c, float d) {
    const float x = t / d;
    // Negative while x is below kBack / kBackPlus1, about 0.63, so the value first moves away from
    // the target; at x = 1 the factors differ by one and give c.
    return c * (x * x) * (kBackPlus1 * x - kBack) + b;
}

float swayLine::easeOutBack(float t, float b, float c, float d) {
    const float y = t / d - 1.0f;
    // Passes the end value by about a tenth near x = 0.58, then settles back. Callers get values
    // outside b..b + c.
    return c * ((y * y) * (kBackPlus1 * y + kBack) + 1.0f) + b;
}

float swayLine::easeInOutBack(float t, float b, float c, float d) {
    const float u = t / (d * 0.5f);
    if (u < 1.0f) {
        return c / 2.0f * (u * u) * (kInOutBackPlus1 * u - kInOutBack) + b;
    }
    const float v = u - 2.0f;
    return c / 2.0f * ((v * v) * (kInOutBackPlus1 * v + kInOutBack) + 2.0f) + b;
}

} // namespace glintway
