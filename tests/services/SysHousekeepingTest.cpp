/*
 * Checks two unrelated parts of Sys: InitLine, which fills in a missing preference from text, and
 * small helpers for angles, easing and flags. The InitLine tests need a world, because the values
 * land in its preferences store, and they read back with fallbacks that differ from the expected
 * values. The helpers depend on their arguments alone, so they run as plain tests over tables of
 * cases.
 */
#include "services/Sys.hpp"

#include "ServicesTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

using glintway::Sys;

namespace {

class SysInitLineTest : public glintway::test::ServicesTest {
protected:
    engine::PreferencesStore& prefs() { return world().preferences(); }
};

// The last argument picks the stored type: 0 a whole number, 1 a float, 2 text. The other values
// tried, 7 and -1, ignore the text and store the whole number 0.
TEST_F(SysInitLineTest, EachTypeStoresItsKindOfValue) {
    Sys::InitLine("i", "42", 0);
    Sys::InitLine("neg", "-7", 0);
    Sys::InitLine("f", "2.5", 1);
    Sys::InitLine("s", "hello world", 2);
    Sys::InitLine("other", "whatever", 7);
    Sys::InitLine("minus", "3", -1);
    EXPECT_EQ(prefs().getInt("i", -1), 42);
    EXPECT_EQ(prefs().getInt("neg", -1), -7);
    EXPECT_FLOAT_EQ(prefs().getFloat("f", -1.0f), 2.5f);
    EXPECT_EQ(prefs().getString("s", "?"), "hello world");
    // The fallback of -1 tells a stored 0 from a key that was never written.
    EXPECT_EQ(prefs().getInt("other", -1), 0);
    EXPECT_EQ(prefs().getInt("minus", -1), 0);
    // Stored as the type asked for, not as text.
    EXPECT_EQ(prefs().getString("i", "not text"), "not text");
    EXPECT_EQ(prefs().getInt("f", -1), -1);
}

TEST_F(SysInitLineTest, AnExistingKeyKeepsItsValueWhateverItsType) {
    prefs().setString("k", "stored text");
    Sys::InitLine("k", "5", 0);
    EXPECT_EQ(prefs().getString("k"), "stored text");
    prefs().setInt("n", 3);
    Sys::InitLine("n", "other", 2);
    Sys::InitLine("n", "not a number", 0); // not even parsed
    EXPECT_EQ(prefs().getInt("n"), 3);
}

// The whole text has to parse: "12abc" and "2.5f" fail on their tails, and "99999999999" does not
// fit a 32-bit int. Nothing is stored on failure, which is why the cases can share one key.
TEST_F(SysInitLineTest, AValueThatDoesNotParseThrowsAndLeavesTheKeyAbsent) {
    struct Case {
        const char* val;
        int type;
    };
    for (const Case c : {Case{"abc", 0}, Case{"12abc", 0}, Case{"", 0}, Case{"1.5", 0},
                         Case{"99999999999", 0}, Case{"x", 1}, Case{"", 1}, Case{"2.5f", 1}}) {
        SCOPED_TRACE(std::string(c.val) + " as type " + std::to_string(c.type));
        EXPECT_THROW(Sys::InitLine("key", c.val, c.type), std::runtime_error);
        EXPECT_FALSE(prefs().hasKey("key"));
    }
}

// The size is wrapped into one turn before it is rounded to a step, so 370 becomes 10 and then 0,
// while 710 becomes 350, or 7.8 steps, and rounds up to 360. Halves go to the even step: 22.5 is
// 0.5 steps and gives 0, 67.5 is 1.5 steps and gives 90.
TEST(SysMathTest, StepAngleSnapsTheSizeAndKeepsTheSign) {
    struct Case {
        float angle, step, expected;
    };
    for (const Case c :
         {Case{100, 45, 90}, Case{370, 45, 0}, Case{710, 45, 360}, Case{-100, 45, -90}, Case{0, 45, 0},
          Case{0, 7, 0}, Case{22.5f, 45, 0}, Case{67.5f, 45, 90}, Case{-67.5f, 45, -90}, Case{359, 90, 360},
          Case{360, 90, 0}, Case{-0.0f, 45, 0}, Case{30, 20, 40}}) {
        SCOPED_TRACE(std::to_string(c.angle) + " by " + std::to_string(c.step));
        EXPECT_FLOAT_EQ(Sys::StepAngle(c.angle, c.step), c.expected);
    }
}

// The weight is (1 - cos(pi * t)) / 2 with t held to 0..1. For 10 to 0 at 0.25 it is 0.1464466,
// which gives 10 - 1.464466 = 8.5355339.
TEST(SysMathTest, SmoothLerpEasesWithASineAndClampsT) {
    struct Case {
        float a, b, t, expected;
    };
    for (const Case c :
         {Case{0, 10, 0, 0}, Case{0, 10, 1, 10}, Case{0, 10, 0.5f, 5}, Case{0, 10, -1, 0}, Case{0, 10, 2, 10},
          Case{10, 0, 0.25f, 8.5355339f}, Case{2, 4, 0.75f, 3.7071068f}, Case{-5, 5, 0.1f, -4.7552826f}}) {
        SCOPED_TRACE(std::to_string(c.a) + ".." + std::to_string(c.b) + " at " + std::to_string(c.t));
        EXPECT_NEAR(Sys::SmoothLerp(c.a, c.b, c.t), c.expected, 1e-5f);
    }
}

// Zero degrees points up and angles grow clockwise, so x is the sine and y the cosine.
TEST(SysMathTest, AngleToVector2PointsAlongTheCompass) {
    struct Case {
        float angle;
        glm::vec2 expected;
    };
    for (const Case c : {Case{0, {0, 1}}, Case{90, {1, 0}}, Case{180, {0, -1}}, Case{-90, {-1, 0}},
                         Case{45, {0.70710678f, 0.70710678f}}}) {
        SCOPED_TRACE(c.angle);
        const glm::vec2 v = Sys::AngleToVector2(c.angle);
        EXPECT_NEAR(v.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(v.y, c.expected.y, 1e-5f);
    }
    EXPECT_EQ(Sys::BoolToInt(true), 1);
    EXPECT_EQ(Sys::BoolToInt(false), 0);
}

} // namespace
