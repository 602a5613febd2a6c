/*
 * Lays text out in stages: layout() decodes it and cuts it into paragraphs at line feeds, each
 * paragraph is cut into units that may be separated, and the units are packed greedily into lines.
 * A finished line is trimmed, split into runs of one font and measured, and layout() then stacks
 * the lines from the top. Nothing is kept between calls; all sizes come from the TextMetrics
 * passed in.
 */
#include "platform/sdl/TextLayout.hpp"

#include "engine/Utf8.hpp"
#include "platform/sdl/TextMetrics.hpp"

#include <algorithm>

namespace engine {

namespace {

bool isSpace(char32_t c) {
    return c == U' ' || c == U'\t';
}

// Characters that may not begin a line (closing punctuation, small kana marks).
bool noLineStart(char32_t c) {
    static constexpr std::u32string_view kChars =
        U",.;:!?)]}%"
        U"\u2019\u201D\u3001\u3002\uFF0C\uFF0E\uFF1A\uFF1B\uFF1F\uFF01\uFF09\u300D\u300F\u3011\u3015\u3009"
        U"\u300B\uFF5D\uFF3D\u30FB\u30FC\u3005\u309D\u309E\u30FD\u30FE\u2026";
    return kChars.find(c) != std::u32string_view::npos;
}

// Characters that may not end a line (opening punctuation).
bool noLineEnd(char32_t c) {
    static constexpr std::u32string_view kChars =
        U"([{\u2018\u201C\uFF08\u300C\u300E\u3010\u3014\u3008\u300A\uFF5B\uFF3B";
    return kChars.find(c) != std::u32string_view::npos;
}

// The order of the tests decides: a space before closing punctuation still allows a break, but an
// ideograph before it does not. The last test breaks after a hyphen, as in "well-known", and keeps
// "--" together.
bool breakBetween(char32_t prev, char32_t cur) {
    if (isSpace(cur)) {
        return false; // spaces stay with the word before them
    }
    if (isSpace(prev)) {
        return true;
    }
    if (noLineStart(cur) || noLineEnd(prev)) {
        return false;
    }
    if (TextLayout::isWide(prev) || TextLayout::isWide(cur)) {
        return true;
    }
    return prev == U'-' && cur != U'-';
}

// Pieces of a paragraph between which a line may break; each keeps its
// trailing spaces.
std::vector<std::u32string_view> breakUnits(std::u32string_view text) {
    // "to be-do" gives "to ", "be-" and "do". The units are views into `text`, which has to
    // outlive them, and an empty text gives none.
    std::vector<std::u32string_view> units;
    std::size_t start = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (breakBetween(text[i - 1], text[i])) {
            units.push_back(text.substr(start, i - start));
            start = i;
        }
    }
    if (start < text.size()) {
        units.push_back(text.substr(start));
    }
    return units;
}

std::u32string_view trimTrailingSpaces(std::u32string_view s) {
    while (!s.empty() && isSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

int measure(std::u32string_view text, const TextMetrics& metrics) {
    int w = 0;
    for (const auto& run : TextLayout::splitRuns(text, metrics)) {
        w += metrics.width(run.font, run.text);
    }
    return w;
}

TextLayout::Line finishLine(std::u32string_view text, const TextMetrics& metrics) {
    TextLayout::Line line;
    // Trailing spaces go before measuring, so they do not push a centred or right-aligned line
    // aside.
    line.runs = TextLayout::splitRuns(trimTrailingSpaces(text), metrics);
    int x = 0;
    int ascent = 0;
    int height = 0;
    for (auto& run : line.runs) {
        run.x = x;
        run.width = metrics.width(run.font, run.text);
        x += run.width;
        // Runs of different fonts share one baseline, set by the tallest ascent: with 12 and 15 it
        // lies at 15, and the smaller font starts 3 pixels lower.
        ascent = std::max(ascent, metrics.ascent(run.font));
        height = std::max(height, metrics.lineHeight(run.font));
    }
    // A blank line has no run to measure, so font 0 gives it a height and it still takes up space
    // in the block.
    if (line.runs.empty()) {
        ascent = metrics.ascent(0);
        height = metrics.lineHeight(0);
    }
    line.width = x;
    line.baseline = ascent;
    line.height = std::max(height, ascent);
    return line;
}

void layoutParagraph(std::u32string_view paragraph, const TextMetrics& metrics, int wrapWidth,
                     std::vector<TextLayout::Line>& lines) {
    std::u32string current;
    auto flush = [&] {
        lines.push_back(finishLine(current, metrics));
        current.clear();
    };
    // Whether the line would still fit with `more` added (trailing spaces
    // aside); measured whole, so kerning across the pieces counts.
    std::u32string candidate;
    auto fitsWith = [&](std::u32string_view more) {
        candidate.assign(current);
        candidate.append(more);
        return measure(trimTrailingSpaces(candidate), metrics) <= wrapWidth;
    };
    for (std::u32string_view unit : breakUnits(paragraph)) {
        if (wrapWidth <= 0) {
            current += unit;
            continue;
        }
        if (!current.empty() && !fitsWith(unit)) {
            flush();
        }
        // This is asked again after a flush: a unit that did not fit behind other text may well
        // fit on a line of its own.
        if (current.empty() && !fitsWith(unit)) {
            // Wider than a whole line: break it between characters.
            for (char32_t c : unit) {
                // A space is added even past the width, since trimming removes it at the line's
                // end. The first character of a line is taken however wide it is, so no empty line
                // is made and the loop always advances.
                if (!current.empty() && !isSpace(c) && !fitsWith(std::u32string_view(&c, 1))) {
                    flush();
                }
                current += c;
            }
            // The tail of the broken word stays in `current`, so the next unit can continue on the
            // same line.
            continue;
        }
        current += unit;
    }
    // Flushing without a check gives an empty paragraph its one blank line.
    flush();
}

} // namespace

bool TextLayout::isWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || // Hangul Jamo
           (c >= 0x2E80 && c <= 0x303E) || // CJK radicals, symbols and punctuation
           (c >= 0x3041 && c <= 0x33FF) || // kana, bopomofo, compatibility
           (c >= 0x3400 && c <= 0x4DBF) || // extension A
           (c >= 0x4E00 && c <= 0x9FFF) || // unified ideographs
           (c >= 0xA000 && c <= 0xA4CF) || // Yi
           (c >= 0xAC00 && c <= 0xD7A3) || // Hangul syllables
           (c >= 0xF900 && c <= 0xFAFF) || // compatibility ideographs
           (c >= 0xFE30 && c <= 0xFE4F) || // compatibility forms
           (c >= 0xFF00 && c <= 0xFF60) || // full-width forms
           (c >= 0xFFE0 && c <= 0xFFE6) || //
           (c >= 0x20000 && c <= 0x3FFFD); // supplementary ideographs
}

std::vector<TextLayout::Run> TextLayout::splitRuns(std::u32string_view text, const TextMetrics& metrics) {
    std::vector<Run> runs;
    for (char32_t c : text) {
        // Spaces and line-neutral characters stay in the run they are in.
        int font = (isSpace(c) && !runs.empty()) ? runs.back().font : metrics.fontFor(c);
        // If fontFor() sends ideographs to font 1 and Latin letters to font 0, "A 漢 字" becomes the
        // two runs "A " and "漢 字". Only a space at the very start asks for a font itself.
        if (runs.empty() || runs.back().font != font) {
            // Position and width stay 0 here; finishLine() fills them in, while measure() needs
            // only font and text.
            runs.push_back({font, {}, 0, 0});
        }
        Utf8::append(runs.back().text, c);
    }
    return runs;
}

TextLayout::Block TextLayout::layout(std::string_view utf8, const TextMetrics& metrics, int wrapWidth) {
    Block block;
    const std::u32string text = Utf8::decode(utf8);
    std::size_t start = 0;
    for (;;) {
        // A trailing line feed opens one more, empty paragraph: "a\n" gives two lines, and an
        // empty text gives one.
        std::size_t end = text.find(U'\n', start);
        std::u32string_view paragraph(text.data() + start,
                                      (end == std::u32string::npos ? text.size() : end) - start);
        // Drops the carriage return of a CR LF ending, which would otherwise be measured and drawn
        // as a character.
        if (!paragraph.empty() && paragraph.back() == U'\r') {
            paragraph.remove_suffix(1);
        }
        layoutParagraph(paragraph, metrics, wrapWidth, block.lines);
        if (end == std::u32string::npos) {
            break;
        }
        start = end + 1;
    }
    int top = 0;
    // Tops are running sums because line heights can differ with the fonts used: heights 20, 24
    // and 20 give tops 0, 20 and 44.
    for (auto& line : block.lines) {
        line.top = top;
        top += line.height;
        block.width = std::max(block.width, line.width);
    }
    block.height = top;
    return block;
}

} // namespace engine
