#include "platform/sdl/Letterbox.hpp"

#include <gtest/gtest.h>

namespace engine {
namespace {

constexpr float kPortrait = 9.0f / 16.0f;

TEST(Letterbox, FitsTheLargestViewOfTheAspectAndCentresIt) {
    const struct {
        glm::ivec2 drawable;
        glm::ivec2 view;
        glm::ivec2 origin; // lower left, y up
    } cases[] = {
        {{540, 960}, {540, 960}, {0, 0}},      // exact
        {{1000, 960}, {540, 960}, {230, 0}},   // bars left and right
        {{1001, 960}, {540, 960}, {230, 0}},   // odd leftover: the extra column goes right
        {{540, 1200}, {540, 960}, {0, 120}},   // bars above and below
        {{540, 1201}, {540, 960}, {0, 121}},   // the extra row goes to the bottom bar
        {{1920, 1080}, {608, 1080}, {656, 0}}, // landscape monitor
        {{0, 0}, {1, 1}, {0, 0}},              // minimised: never empty
    };
    for (const auto& c : cases) {
        const Letterbox box(c.drawable, c.drawable, kPortrait);
        EXPECT_EQ(box.viewSize(), c.view) << c.drawable.x << "x" << c.drawable.y;
        EXPECT_EQ(box.viewOrigin(), c.origin) << c.drawable.x << "x" << c.drawable.y;
    }
}

TEST(Letterbox, WithoutAnAspectTheViewFillsTheDrawable) {
    for (const glm::ivec2 drawable :
         {glm::ivec2(540, 960), glm::ivec2(1920, 1080), glm::ivec2(1920, 600), glm::ivec2(844, 390)}) {
        const Letterbox box(drawable, drawable, 0.0f);
        EXPECT_EQ(box.viewSize(), drawable);
        EXPECT_EQ(box.viewOrigin(), glm::ivec2(0, 0));
        EXPECT_EQ(box.toView({0.0f, 0.0f}), glm::vec2(0.0f, static_cast<float>(drawable.y)));
    }
    // High-DPI: the whole drawable, and the window's points map onto it.
    const Letterbox retina({390, 844}, {780, 1688}, 0.0f);
    EXPECT_EQ(retina.viewSize(), glm::ivec2(780, 1688));
    EXPECT_EQ(retina.toView({195.0f, 422.0f}), glm::vec2(390.0f, 844.0f));
}

TEST(Letterbox, MapsWindowPointsToViewPixelsWithYUp) {
    const Letterbox box({1000, 960}, {1000, 960}, kPortrait);
    EXPECT_EQ(box.toView({230.0f, 0.0f}), glm::vec2(0.0f, 960.0f));     // top left of the view
    EXPECT_EQ(box.toView({770.0f, 960.0f}), glm::vec2(540.0f, 0.0f));   // bottom right
    EXPECT_EQ(box.toView({500.0f, 480.0f}), glm::vec2(270.0f, 480.0f)); // centre
    // In a bar: outside the view, so it hits no UI.
    EXPECT_LT(box.toView({10.0f, 480.0f}).x, 0.0f);
}

TEST(Letterbox, BarsAboveAndBelowShiftY) {
    const Letterbox box({540, 1200}, {540, 1200}, kPortrait);
    EXPECT_EQ(box.toView({0.0f, 120.0f}), glm::vec2(0.0f, 960.0f));
    EXPECT_EQ(box.toView({0.0f, 1080.0f}), glm::vec2(0.0f, 0.0f));
    EXPECT_GT(box.toView({0.0f, 50.0f}).y, 960.0f);
}

TEST(Letterbox, HighDpiViewIsInDrawablePixels) {
    // A 2x display: the window is 540x960 points, the drawable 1080x1920 pixels.
    const Letterbox box({540, 960}, {1080, 1920}, kPortrait);
    EXPECT_EQ(box.viewSize(), glm::ivec2(1080, 1920));
    EXPECT_EQ(box.toView({270.0f, 480.0f}), glm::vec2(540.0f, 960.0f));
    EXPECT_EQ(box.toView({0.0f, 0.0f}), glm::vec2(0.0f, 1920.0f));
    EXPECT_EQ(box.normalizedToView({0.25f, 0.75f}), glm::vec2(270.0f, 480.0f));
}

TEST(Letterbox, TouchFractionsCoverTheWindowNotTheView) {
    const Letterbox box({1000, 960}, {1000, 960}, kPortrait);
    EXPECT_EQ(box.normalizedToView({0.5f, 0.5f}), glm::vec2(270.0f, 480.0f));
    EXPECT_EQ(box.normalizedToView({0.23f, 1.0f}), glm::vec2(0.0f, 0.0f));
}

} // namespace
} // namespace engine
