/*
 * Lays out short texts with made-up glyph sizes, so that each expected position can be worked out
 * by hand. A text goes through TextLayout::layout with a wrap width in pixels, where 0 leaves only
 * the explicit line breaks. The resulting block is then compared as plain strings, or by the font,
 * place and size of its runs and lines. The fake metrics share TextLayout::isWide with the code
 * under test, so the font choice follows the same rule.
 */
#include "platform/sdl/TextLayout.hpp"

#include "engine/Utf8.hpp"
#include "platform/sdl/TextMetrics.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

// Latin characters 10 px wide in font 0; wide (CJK) characters 20 px in font 1,
// which also has the taller line.
class FakeMetrics final : public TextMetrics {
public:
    [[nodiscard]] int fontFor(char32_t c) const override { return TextLayout::isWide(c) ? 1 : 0; }
    // Counts characters, not bytes: "中文" is six bytes but two characters, so it is 40 px wide in
    // font 1.
    [[nodiscard]] int width(int font, std::string_view utf8) const override {
        return static_cast<int>(Utf8::length(utf8)) * (font == 1 ? 20 : 10);
    }
    [[nodiscard]] int ascent(int font) const override { return font == 1 ? 16 : 9; }
    [[nodiscard]] int lineHeight(int font) const override { return font == 1 ? 22 : 12; }
};

// Joins the runs of each line, which drops fonts and positions; a blank line comes out as an empty
// string.
std::vector<std::string> lineTexts(const TextLayout::Block& block) {
    std::vector<std::string> out;
    for (const auto& line : block.lines) {
        std::string s;
        for (const auto& run : line.runs) {
            s += run.text;
        }
        out.push_back(s);
    }
    return out;
}

using Lines = std::vector<std::string>;

// A line may fill the width exactly, and the space at a break does not count: "hello," takes all
// of 60 px. In "score 分数" at 90, "score " (60) and one wide character (20) make 80, and the next
// would make 100. At 40, "中文" would fit, but the comma may not start a line, so it takes 文 down
// with it.
TEST(TextLayout, WrapsAtSpacesAndBetweenCjkCharacters) {
    const FakeMetrics m;
    const struct {
        const char* text;
        int wrap;
        Lines lines;
    } cases[] = {
        {"hello world", 0, {"hello world"}},
        {"hello world", 60, {"hello", "world"}},
        {"hello world", 110, {"hello world"}},
        {"a bb ccc dddd", 50, {"a bb", "ccc", "dddd"}},
        {"中文字体测试", 50, {"中文", "字体", "测试"}},
        {"score 分数", 90, {"score 分", "数"}},
        // Closing punctuation stays with the character before it.
        {"中文，测试", 40, {"中", "文，", "测试"}},
        {"hello, world", 60, {"hello,", "world"}},
        // Opening punctuation stays with the character after it.
        {"中「文」", 60, {"中", "「文」"}},
        // A word wider than the line breaks between characters.
        {"abcdefghij", 35, {"abc", "def", "ghi", "j"}},
        // Explicit line breaks, blank lines and CRLF.
        {"one\ntwo", 0, {"one", "two"}},
        {"one\n\ntwo", 0, {"one", "", "two"}},
        {"one\r\ntwo", 0, {"one", "two"}},
        {"well-known", 60, {"well-", "known"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lineTexts(TextLayout::layout(c.text, m, c.wrap)), c.lines) << c.text << " at " << c.wrap;
    }
}

TEST(TextLayout, LinesFitTheWrapWidthWithoutTrailingSpaces) {
    const FakeMetrics m;
    const auto block = TextLayout::layout("the quick brown fox jumps over the lazy dog", m, 100);
    ASSERT_GT(block.lines.size(), 1u);
    for (const auto& line : block.lines) {
        EXPECT_LE(line.width, 100);
        // Stops the test here, because back() on an empty list of runs is undefined.
        ASSERT_FALSE(line.runs.empty());
        EXPECT_NE(line.runs.back().text.back(), ' ');
    }
    // The block is as wide as its widest line, which need not be the wrap width.
    EXPECT_EQ(block.width, 100); // "jumps over": the widest line
}

TEST(TextLayout, SplitsRunsPerFontAndPlacesThem) {
    const FakeMetrics m;
    // "ab" takes 20 px and "中文" 40, so the third run starts at 60 and its three characters end the
    // line at 90.
    const auto block = TextLayout::layout("ab中文c d", m, 0);
    ASSERT_EQ(block.lines.size(), 1u);
    const auto& runs = block.lines[0].runs;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].font, 0);
    EXPECT_EQ(runs[0].text, "ab");
    EXPECT_EQ(runs[1].font, 1);
    EXPECT_EQ(runs[1].text, "中文");
    EXPECT_EQ(runs[1].x, 20);
    EXPECT_EQ(runs[2].text, "c d");
    EXPECT_EQ(runs[2].x, 60);
    EXPECT_EQ(block.lines[0].width, 90);
}

TEST(TextLayout, SpacesStayInTheRunTheyFollow) {
    const FakeMetrics m;
    // FakeMetrics gives a space font 0, so choosing the font for each character alone would make
    // three runs here.
    const auto runs = TextLayout::splitRuns(U"中 文", m);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].font, 1);
}

TEST(TextLayout, StacksLinesByTheTallestFontInEach) {
    const FakeMetrics m;
    // The tops add up from the heights: 12, then 12 + 22 = 34, then 34 + 12 = 46 for the block.
    // Each baseline is measured from the top of its own line, and one wide character is enough to
    // give the mixed line the taller font's values.
    const auto block = TextLayout::layout("latin\n中文 mixed\nend", m, 0);
    ASSERT_EQ(block.lines.size(), 3u);
    EXPECT_EQ(block.lines[0].height, 12);
    EXPECT_EQ(block.lines[0].baseline, 9);
    EXPECT_EQ(block.lines[1].top, 12);
    EXPECT_EQ(block.lines[1].height, 22);
    EXPECT_EQ(block.lines[1].baseline, 16);
    EXPECT_EQ(block.lines[2].top, 34);
    EXPECT_EQ(block.height, 46);
}

TEST(TextLayout, EmptyTextHasOneBlankLine) {
    const FakeMetrics m;
    const auto block = TextLayout::layout("", m, 100);
    ASSERT_EQ(block.lines.size(), 1u);
    EXPECT_EQ(block.width, 0);
    // With no character to choose a font by, the line still gets the height of font 0.
    EXPECT_EQ(block.height, 12);
}

// Broken bytes reach the font as U+FFFD, one per broken character (the rule of engine::Utf8).
TEST(TextLayout, BytesThatAreNoUtf8AreLaidOutAsReplacementCharacters) {
    FakeMetrics m;
    // The literals are split because a hex escape takes in every hex digit after it, so a
    // following "b" or "c" would become part of the byte. E4 B8 is the start of a three-byte
    // character and gives one replacement, which makes five characters of 10 px.
    const std::string text = std::string("a\xFF") + "b\xE4\xB8" + "c";
    const auto block = TextLayout::layout(text, m, 0);
    EXPECT_EQ(lineTexts(block), (std::vector<std::string>{"a\uFFFDb\uFFFDc"}));
    EXPECT_EQ(block.width, 50);
}

TEST(TextLayout, WideCharactersAreCjkKanaHangulAndFullWidth) {
    for (char32_t c : {U'中', U'。', U'，', U'か', U'한', U'Ａ', U'\u3000'}) {
        EXPECT_TRUE(TextLayout::isWide(c)) << static_cast<unsigned>(c);
    }
    for (char32_t c : {U'a', U'é', U'-', U' ', U'\u2014'}) {
        EXPECT_FALSE(TextLayout::isWide(c)) << static_cast<unsigned>(c);
    }
}

} // namespace
} // namespace engine
