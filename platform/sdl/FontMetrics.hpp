#pragma once

#include "platform/sdl/TextMetrics.hpp"

struct _TTF_Font;

namespace engine {

class FontSet;

// TextMetrics of a FontSet at one pixel size and weight: font 0 is the Latin
// font, font 1 the CJK fallback; a character the Latin font lacks goes to the
// fallback when that has it.
class FontMetrics final : public TextMetrics {
public:
    FontMetrics(FontSet& fonts, int pixelSize, bool bold);

    [[nodiscard]] int fontFor(char32_t codePoint) const override;
    [[nodiscard]] int width(int font, std::string_view utf8) const override;
    [[nodiscard]] int ascent(int font) const override;
    [[nodiscard]] int lineHeight(int font) const override;

    // nullptr when that font is missing.
    [[nodiscard]] _TTF_Font* ttf(int font) const;

private:
    // The fallback is opened only for a text that needs it: opening a CJK
    // face costs more than a whole Latin label.
    [[nodiscard]] _TTF_Font* cjk() const;

    FontSet& fonts_;
    int pixelSize_;
    bool bold_;
    _TTF_Font* latin_;
    mutable _TTF_Font* cjk_ = nullptr;
    mutable bool cjkOpened_ = false;
};

} // namespace engine
