#pragma once

#include <string_view>

namespace engine {

// What text layout needs to know about a set of fonts at one size: which font
// draws a character (0 = the Latin font, 1 = the CJK fallback) and how wide a
// piece of text is in a font. Pixels throughout.
class TextMetrics {
public:
    virtual ~TextMetrics() = default;

    [[nodiscard]] virtual int fontFor(char32_t codePoint) const = 0;
    [[nodiscard]] virtual int width(int font, std::string_view utf8) const = 0;
    [[nodiscard]] virtual int ascent(int font) const = 0;
    [[nodiscard]] virtual int lineHeight(int font) const = 0;
};

} // namespace engine
