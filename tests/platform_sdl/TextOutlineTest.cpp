#include "platform/sdl/TextOutline.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace engine {
namespace {

AlphaBitmap bitmap(int w, int h, std::vector<std::uint8_t> pixels) {
    AlphaBitmap b;
    b.width = w;
    b.height = h;
    b.pixels = std::move(pixels);
    return b;
}

std::vector<int> channel(const AlphaBitmap& b, int c) {
    std::vector<int> out;
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            out.push_back(b.at(x, y, c));
        }
    }
    return out;
}

// The outline's four copies, offset (+-x, +-y), cover as four blended
// layers of the outline's alpha do; the text keeps its own coverage.
TEST(TextOutline, CopiesCoverAsBlendedLayers) {
    // Diagonal copies of one pixel, at half alpha: the corners.
    const AlphaBitmap dot = TextOutline::bake(bitmap(1, 1, {255}), {1.0f, -1.0f}, 0.5f);
    ASSERT_EQ(dot.width, 3);
    ASSERT_EQ(dot.height, 3);
    ASSERT_EQ(dot.channels, 2);
    EXPECT_EQ(channel(dot, 0), (std::vector<int>{0, 0, 0, 0, 255, 0, 0, 0, 0}));
    EXPECT_EQ(channel(dot, 1), (std::vector<int>{128, 0, 128, 0, 0, 0, 128, 0, 128}));
    // No vertical offset: two copies on each side, one over the other:
    // 1 - (1 - 0.5)^2.
    const AlphaBitmap bar = TextOutline::bake(bitmap(2, 1, {255, 255}), {1.0f, 0.0f}, 0.5f);
    ASSERT_EQ(bar.width, 4);
    ASSERT_EQ(bar.height, 1);
    EXPECT_EQ(channel(bar, 0), (std::vector<int>{0, 255, 255, 0}));
    EXPECT_EQ(channel(bar, 1), (std::vector<int>{191, 191, 191, 191}));
}

// A copy half a pixel off covers the pixels whose centres fall on its
// quad's left and bottom edges, not its right and top ones, as a rasteriser
// does; what it covers reads the edge texel, as a clamped linear filter does.
TEST(TextOutline, HalfPixelCopiesFollowTheQuadsEdges) {
    const AlphaBitmap across = TextOutline::bake(bitmap(1, 1, {255}), {0.5f, 0.0f}, 1.0f);
    ASSERT_EQ(across.width, 3);
    EXPECT_EQ(channel(across, 1), (std::vector<int>{255, 255, 0}));
    // Rows run from the top: the top edge is the first row's.
    const AlphaBitmap down = TextOutline::bake(bitmap(1, 1, {255}), {0.0f, 0.5f}, 1.0f);
    ASSERT_EQ(down.height, 3);
    EXPECT_EQ(channel(down, 1), (std::vector<int>{0, 255, 255}));
    // Between texels the filter blends them (and two copies lie there: 1 - (1 - 0.5)^2).
    const AlphaBitmap blend = TextOutline::bake(bitmap(2, 1, {255, 0}), {0.5f, 0.0f}, 1.0f);
    EXPECT_EQ(channel(blend, 1), (std::vector<int>{255, 255, 191, 0}));
}

TEST(TextOutline, NothingToBakeGivesNothing) {
    EXPECT_TRUE(TextOutline::bake(AlphaBitmap{}, {1.0f, 1.0f}, 1.0f).empty());
    EXPECT_EQ(TextOutline::padding({1.5f, -0.25f}), glm::ivec2(2, 1));
}

} // namespace
} // namespace engine
