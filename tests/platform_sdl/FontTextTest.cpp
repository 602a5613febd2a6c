/*
 * Checks the path from font lookup to cached text textures: FontSet finds the faces, FontMetrics
 * picks a face for a character, TextRasterizer lays out and draws into an AlphaBitmap, and
 * TextCache turns bitmaps into texture handles. The cache gets its upload and release steps as
 * callbacks, so the tests pass in counters and sets instead of a graphics API and watch which
 * handles are made and dropped. One FontSet serves the whole suite, while rasterizers and caches
 * are built per test. Glyph shapes depend on the installed fonts, so drawn text is judged by loose
 * ink and size limits, not exact pixels.
 */
#include "platform/sdl/FontMetrics.hpp"
#include "platform/sdl/FontSet.hpp"
#include "platform/sdl/TextCache.hpp"
#include "platform/sdl/TextRasterizer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace engine {
namespace {

// The fonts the setup script installs (DejaVu, WenQuanYi Micro Hei), found
// through fontconfig and drawn with SDL_ttf; no window needed.
class FontTextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fonts_ = new FontSet(); }
    static void TearDownTestSuite() {
        delete fonts_;
        fonts_ = nullptr;
    }
    // Valid only between SetUpTestSuite and TearDownTestSuite; outside them the pointer is null
    // and this dereferences it unchecked.
    static FontSet& fonts() { return *fonts_; }

    // Share of pixels with alpha above 128, so faint antialiased edges do not count as ink. An
    // empty bitmap gives 0 rather than a division by zero.
    static double inkFraction(const AlphaBitmap& b) {
        if (b.empty()) {
            return 0.0;
        }
        const auto inked =
            std::count_if(b.pixels.begin(), b.pixels.end(), [](std::uint8_t a) { return a > 128; });
        return static_cast<double>(inked) / static_cast<double>(b.pixels.size());
    }
    // Rightmost column with ink in rows [y0, y1).
    static int rightmostInk(const AlphaBitmap& b, int y0, int y1) {
        // Stays -1 when the rows hold no ink, which cannot be mistaken for ink in column 0.
        int right = -1;
        for (int y = y0; y < y1; ++y) {
            for (int x = 0; x < b.width; ++x) {
                if (b.at(x, y) > 128) {
                    right = std::max(right, x);
                }
            }
        }
        return right;
    }

    static FontSet* fonts_;
};

FontSet* FontTextTest::fonts_ = nullptr;

TEST_F(FontTextTest, FindsALatinFontAndACjkFallback) {
    ASSERT_TRUE(fonts().hasLatin());
    ASSERT_TRUE(fonts().hasCjk()) << "is fonts-wqy-microhei installed?";
    EXPECT_NE(fonts().filePath(FontSet::Face::Latin, false), fonts().filePath(FontSet::Face::Cjk, false));
    const FontMetrics m(fonts(), 32, false);
    EXPECT_EQ(m.fontFor(U'A'), 0);
    EXPECT_EQ(m.fontFor(U'é'), 0);
    EXPECT_EQ(m.fontFor(U'中'), 1);
    EXPECT_EQ(m.fontFor(U'。'), 1);
    EXPECT_GT(m.width(1, "中文"), m.width(1, "中"));
}

TEST_F(FontTextTest, ChineseIsDrawnWithTheFallback) {
    TextRasterizer r(fonts());
    int lines = 0;
    const AlphaBitmap b = r.render("中文字体", 40, false, 0, TextRasterizer::Align::Left, &lines);
    EXPECT_EQ(lines, 1);
    ASSERT_FALSE(b.empty());
    // At pixel size 40 the limit is 120 pixels, three quarters of the nominal 160, which leaves
    // room for the font's own spacing.
    EXPECT_GT(b.width, 4 * 30); // four full-width glyphs
    EXPECT_GT(inkFraction(b), 0.08);
    // Each glyph has ink of its own (no missing-glyph gaps).
    const int quarter = b.width / 4;
    // Cuts the bitmap into four equal columns, which works because the glyphs are all full width.
    // The integer division may leave up to three columns at the right uncounted.
    for (int g = 0; g < 4; ++g) {
        int ink = 0;
        for (int y = 0; y < b.height; ++y) {
            for (int x = g * quarter; x < (g + 1) * quarter; ++x) {
                ink += b.at(x, y) > 128 ? 1 : 0;
            }
        }
        EXPECT_GT(ink, 40) << "glyph " << g;
    }
}

TEST_F(FontTextTest, WrapsMixedTextToTheWidth) {
    TextRasterizer r(fonts());
    int lines = 0;
    // The 200 is the wrap width in pixels; tests that pass 0 there get lines broken only at a
    // newline.
    const AlphaBitmap b = r.render("Latin and 中文 in one label, wrapped: 自动换行。", 24, false, 200,
                                   TextRasterizer::Align::Left, &lines);
    EXPECT_GE(lines, 3);
    EXPECT_LE(b.width, 200);
    EXPECT_GT(inkFraction(b), 0.03);
}

TEST_F(FontTextTest, BoldIsWider) {
    TextRasterizer r(fonts());
    const auto regular = r.layout("Glintway 98765", 32, false, 0);
    const auto bold = r.layout("Glintway 98765", 32, true, 0);
    EXPECT_GT(bold.width, regular.width);
}

TEST_F(FontTextTest, RightAlignedLinesEndTogether) {
    TextRasterizer r(fonts());
    const auto block = r.layout("ab\nlonger line", 30, false, 0);
    ASSERT_EQ(block.lines.size(), 2u);
    const AlphaBitmap b = r.render("ab\nlonger line", 30, false, 0, TextRasterizer::Align::Right);
    // The layout's line positions serve as row ranges in the bitmap, so layout and render must be
    // given the same text, size and wrap width.
    const int firstEnd = rightmostInk(b, 0, block.lines[0].height);
    const int secondEnd = rightmostInk(b, block.lines[1].top, b.height);
    // The lines end in different letters, "b" and "e", whose blank margins differ, hence a
    // tolerance of a few pixels.
    EXPECT_NEAR(firstEnd, secondEnd, 3);
    EXPECT_GT(firstEnd, b.width - 6);
}

TEST_F(FontTextTest, BestFitPicksTheLargestSizeThatFits) {
    TextRasterizer r(fonts());
    const char* text = "A label that is far too long for its little box";
    const glm::ivec2 box{240, 60};
    const int size = r.bestFitSize(text, 64, 8, false, box.x, box);
    EXPECT_LT(size, 64);
    EXPECT_GE(size, 8);
    const auto fits = r.layout(text, size, false, box.x);
    EXPECT_LE(fits.height, box.y);
    // One size larger must overflow the height, which proves the result is the largest fit and not
    // just some fit. The check that size is below 64 keeps this next size within the allowed
    // range.
    const auto next = r.layout(text, size + 1, false, box.x);
    EXPECT_GT(next.height, box.y);
    // Room to spare: the full size is kept.
    EXPECT_EQ(r.bestFitSize("Hi", 40, 8, false, 400, {400, 200}), 40);
    // Nothing fits: the minimum.
    EXPECT_EQ(r.bestFitSize(text, 64, 30, false, 40, {40, 10}), 30);
}

TEST_F(FontTextTest, TextCacheReusesAndEvictsTheLeastRecentlyUsed) {
    TextRasterizer r(fonts());
    std::set<TextCache::Texture> live;
    // Handles start at 1 because the cache returns 0 for a text without a texture.
    TextCache::Texture next = 1;
    int uploads = 0;
    // Holds two entries; the byte bound of 1 GiB is far out of reach, so only the entry count can
    // evict here.
    TextCache cache(
        r, 2, 1u << 30,
        [&](const AlphaBitmap&) {
            ++uploads;
            live.insert(next);
            return next++;
        },
        [&](TextCache::Texture t) { EXPECT_EQ(live.erase(t), 1u) << "released twice or never made"; });
    auto get = [&](const char* text, int size = 20) {
        // Starting a frame before each lookup frees earlier entries for eviction, since those used
        // in the current frame are kept.
        cache.beginFrame(); // one text a frame
        TextCache::Params p;
        p.text = text;
        p.pixelSize = size;
        return cache.get(p).texture;
    };
    const auto one = get("one");
    EXPECT_EQ(get("one"), one);
    EXPECT_EQ(uploads, 1);
    EXPECT_NE(get("one", 21), one); // another size is another texture
    EXPECT_EQ(uploads, 2);
    (void)get("one"); // "one" at 20 is now the most recent
    (void)get("two"); // evicts "one" at 21
    EXPECT_EQ(cache.size(), 2u);
    // A hit, so uploads stays at 3. It also makes "two" the oldest entry, so the next miss, "one"
    // at 21, evicts "two" and brings uploads to 4.
    EXPECT_EQ(get("one"), one);
    EXPECT_EQ(uploads, 3);
    (void)get("one", 21);
    EXPECT_EQ(uploads, 4);
    EXPECT_EQ(live.size(), 2u);
    cache.clear();
    EXPECT_TRUE(live.empty());
}

TEST_F(FontTextTest, TextCacheKeepsWithinItsByteBound) {
    TextRasterizer r(fonts());
    int released = 0;
    // Twenty labels never reach the 100-entry bound, so only the 20000-byte bound evicts. Every
    // upload may return the same handle because this test counts releases and does not tell
    // textures apart.
    TextCache cache(
        r, 100, 20000, [](const AlphaBitmap&) { return 7u; }, [&](TextCache::Texture) { ++released; });
    for (int i = 0; i < 20; ++i) {
        TextCache::Params p;
        const std::string text = "label number " + std::to_string(i);
        p.text = text;
        p.pixelSize = 24;
        cache.beginFrame();
        (void)cache.get(p);
        EXPECT_LE(cache.bytes(), 20000u);
    }
    EXPECT_GT(released, 0);
    // All twenty texts differ, so each made one entry, and that entry is either still held or was
    // released exactly once.
    EXPECT_EQ(cache.size() + static_cast<std::size_t>(released), 20u);
}

// More texts in one frame than the bound: none of them goes while the
// frame's draw may still use it; the next frame's first new text trims.
TEST_F(FontTextTest, TextCacheKeepsWhatTheFrameDraws) {
    TextRasterizer r(fonts());
    std::set<TextCache::Texture> live;
    TextCache::Texture next = 1;
    TextCache cache(
        r, 3, 1u << 30,
        [&](const AlphaBitmap&) {
            live.insert(next);
            return next++;
        },
        [&](TextCache::Texture t) { live.erase(t); });
    auto get = [&](const std::string& text) {
        TextCache::Params p;
        p.text = text;
        return cache.get(p).texture;
    };
    cache.beginFrame();
    std::vector<TextCache::Texture> drawn;
    // Eight entries against a bound of three, with no beginFrame between them, so all belong to
    // one frame.
    for (int i = 0; i < 8; ++i) {
        drawn.push_back(get("label " + std::to_string(i)));
    }
    for (const TextCache::Texture t : drawn) {
        EXPECT_EQ(live.count(t), 1u) << "released while queued for this frame";
    }
    cache.beginFrame();
    (void)get("label 7");
    (void)get("another");
    // "label 7" was a hit and added nothing; "another" was the ninth entry, so six had to go to
    // get back to three.
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(live.size(), 3u);
}

// An outline is baked into a texture of its own: two channels, padded by
// the outline's reach; another distance or alpha is another texture, and
// the same one (to a 64th of a pixel, a 255th) is the same texture.
TEST_F(FontTextTest, TextCacheBakesOutlinesIntoTexturesOfTheirOwn) {
    TextRasterizer r(fonts());
    std::vector<AlphaBitmap> uploaded;
    TextCache cache(
        r, 10, 1u << 24,
        [&](const AlphaBitmap& b) {
            uploaded.push_back(b);
            // The count after the push serves as the handle, giving 1, 2, 3 and never the 0 that
            // means no texture.
            return static_cast<TextCache::Texture>(uploaded.size());
        },
        [](TextCache::Texture) {});
    TextCache::Params p;
    p.text = "Glow";
    p.pixelSize = 30;
    const TextCache::Entry plain = cache.get(p);
    p.outline = {1.5f, -1.5f};
    p.outlineAlpha = 0.45f;
    const TextCache::Entry outlined = cache.get(p);
    ASSERT_EQ(uploaded.size(), 2u);
    EXPECT_EQ(uploaded[0].channels, 1);
    EXPECT_EQ(uploaded[1].channels, 2);
    EXPECT_EQ(plain.padding, glm::ivec2(0));
    // A reach of 1.5 pixels rounds up to 2 on each axis whatever its sign, and padding both sides
    // makes the texture 4 pixels wider and taller.
    EXPECT_EQ(outlined.padding, glm::ivec2(2, 2));
    EXPECT_EQ(outlined.size, plain.size + 2 * outlined.padding);
    // In 64ths, 1.5 is 96 and 1.5001 about 96.006; in 255ths, 0.45 is 114.75 and 0.4501 about
    // 114.78. Both pairs fall on the same step, so the lookup hits.
    p.outline = {1.5f + 1e-4f, 1.5f}; // the signs do not matter
    p.outlineAlpha = 0.4501f;
    EXPECT_EQ(cache.get(p).texture, outlined.texture);
    p.outlineAlpha = 0.8f;
    EXPECT_NE(cache.get(p).texture, outlined.texture);
    p.outlineAlpha = 0.0f; // no outline to see: the plain text
    EXPECT_EQ(cache.get(p).texture, plain.texture);
    // Five lookups made three textures: plain, outlined at 0.45 and outlined at 0.8.
    EXPECT_EQ(uploaded.size(), 3u);
}

TEST_F(FontTextTest, EmptyTextsMakeNoTexture) {
    TextRasterizer r(fonts());
    int uploads = 0;
    TextCache cache(
        r, 10, 1u << 20, [&](const AlphaBitmap&) { return static_cast<TextCache::Texture>(++uploads); },
        [](TextCache::Texture) {});
    TextCache::Params p;
    // Spaces only, so the string is not empty but has no ink. The cache must answer with handle 0
    // without calling the upload, whose own handles start at 1.
    p.text = "   ";
    EXPECT_EQ(cache.get(p).texture, 0u);
    EXPECT_EQ(uploads, 0);
}

} // namespace
} // namespace engine
