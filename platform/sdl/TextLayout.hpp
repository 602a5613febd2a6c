#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

class TextMetrics;

// Splits a text into lines and each line into runs of one font: lines break
// at explicit line feeds, and (when a wrap width is given) after spaces and
// between CJK characters, keeping closing punctuation off the start of a line.
// A word wider than the whole line is broken between characters. The text is
// read by engine::Utf8's rule: bytes that are no UTF-8 show as U+FFFD.
class TextLayout {
public:
    struct Run {
        int font = 0;
        std::string text; // UTF-8
        int x = 0;        // from the line's left edge
        int width = 0;
    };
    struct Line {
        std::vector<Run> runs;
        int width = 0;    // without trailing spaces
        int top = 0;      // from the block's top
        int baseline = 0; // from the line's top
        int height = 0;
    };
    struct Block {
        std::vector<Line> lines;
        int width = 0;
        int height = 0;
    };

    // wrapWidth <= 0: no wrapping, only explicit line breaks.
    [[nodiscard]] static Block layout(std::string_view utf8, const TextMetrics& metrics, int wrapWidth);

    // Runs of consecutive characters drawn by the same font.
    [[nodiscard]] static std::vector<Run> splitRuns(std::u32string_view text, const TextMetrics& metrics);

    // Ideographs, kana, hangul and full-width forms: a line may break on
    // either side of one.
    [[nodiscard]] static bool isWide(char32_t c);
};

} // namespace engine
