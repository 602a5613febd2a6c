#include "platform/sdl/FontSet.hpp"
#include "platform/sdl/TextRasterizer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace engine {
namespace {

// The texts of a source table, with its written line breaks ("\n") made real.
std::map<std::string, std::string> table(const std::string& language) {
    std::ifstream in(std::string(GLINTWAY_SOURCE_DIR) + "/assets/loc/" + language + ".tsv");
    std::map<std::string, std::string> out;
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) {
            continue;
        }
        std::string text = line.substr(tab + 1);
        for (auto p = text.find("\\n"); p != std::string::npos; p = text.find("\\n", p)) {
            text.replace(p, 2, "\n");
        }
        out[line.substr(0, tab)] = text;
    }
    return out;
}

std::size_t writtenLines(const std::string& text) {
    std::size_t n = 1;
    for (const char c : text) {
        n += c == '\n' ? 1 : 0;
    }
    return n;
}

// The house card's Chinese texts break only where they are written to, at
// the size the card draws them on a phone and on a desktop: Chinese lines may
// break between any two characters, so a phrase such as 下一道门 ("the next
// gate") would be cut in two by the wrapping. (English wraps at its spaces.)
TEST(AdTextLayout, TheHouseCardsTextsBreakOnlyWhereTheyAreWritten) {
    FontSet fonts;
    TextRasterizer text(fonts);
    // The card's text box (canvas units) and its font, as HouseAdsSdk makes them.
    constexpr float kBoxWidth = 760.0f;
    constexpr float kBoxHeight = 240.0f;
    constexpr float kFont = 50.0f;
    const char* ids[] = {"ad_text", "offer_shapes_text", "offer_colours_text", "offer_watch_text",
                         "offer_again_text"};
    for (const char* language : {"zh", "zh_tw"}) {
        const auto texts = table(language);
        for (const char* id : ids) {
            ASSERT_TRUE(texts.contains(id)) << language << " " << id;
            const std::string& s = texts.at(id);
            // Pixels per canvas unit on a 390-pixel-wide phone and a 1080-wide screen.
            for (const float scale : {390.0f / 1080.0f, 1.0f}) {
                const int wrap = static_cast<int>(std::lround(kBoxWidth * scale));
                const glm::ivec2 box(wrap, static_cast<int>(std::lround(kBoxHeight * scale)));
                const int size =
                    text.bestFitSize(s, static_cast<int>(std::lround(kFont * scale)),
                                     static_cast<int>(std::lround(kFont * 0.5f * scale)), false, wrap, box);
                const TextLayout::Block block = text.layout(s, size, false, wrap);
                EXPECT_EQ(block.lines.size(), writtenLines(s))
                    << language << " " << id << " at " << size << " px: \"" << s << "\"";
            }
        }
    }
}

} // namespace
} // namespace engine
