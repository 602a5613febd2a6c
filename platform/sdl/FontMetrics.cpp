/*
 * Measures text through fonts borrowed from a FontSet. fontFor() picks a font number for a
 * character, and the other methods take that number and reach the font through ttf(). The FontSet
 * owns the fonts and can close one when it opens others past its bound, so the pointers here are
 * not kept alive by this object.
 */
#include "platform/sdl/FontMetrics.hpp"

#include "platform/sdl/FontSet.hpp"

#include <SDL_ttf.h>

#include <string>

namespace engine {

FontMetrics::FontMetrics(FontSet& fonts, int pixelSize, bool bold)
    : fonts_(fonts), pixelSize_(pixelSize), bold_(bold),
      latin_(fonts.font(FontSet::Face::Latin, pixelSize, bold)) {}

TTF_Font* FontMetrics::cjk() const {
    if (!cjkOpened_) {
        // Set before the attempt, so a missing fallback is asked for once and not for each
        // character.
        cjkOpened_ = true;
        cjk_ = fonts_.font(FontSet::Face::Cjk, pixelSize_, bold_);
    }
    return cjk_;
}

TTF_Font* FontMetrics::ttf(int font) const {
    if (font == 1) {
        if (TTF_Font* f = cjk()) {
            return f;
        }
    }
    return latin_;
}

int FontMetrics::fontFor(char32_t c) const {
    if (latin_ != nullptr && TTF_GlyphIsProvided32(latin_, static_cast<Uint32>(c))) {
        return 0;
    }
    if (TTF_Font* f = cjk(); f != nullptr && TTF_GlyphIsProvided32(f, static_cast<Uint32>(c))) {
        return 1;
    }
    // Neither font has the character, so it is measured with the Latin one.
    return 0;
}

int FontMetrics::width(int font, std::string_view utf8) const {
    TTF_Font* f = ttf(font);
    if (f == nullptr || utf8.empty()) {
        return 0;
    }
    int w = 0;
    int h = 0;
    const std::string text(utf8);
    if (TTF_SizeUTF8(f, text.c_str(), &w, &h) != 0) {
        return 0;
    }
    return w;
}

int FontMetrics::ascent(int font) const {
    TTF_Font* f = ttf(font);
    return f != nullptr ? TTF_FontAscent(f) : 0;
}

int FontMetrics::lineHeight(int font) const {
    TTF_Font* f = ttf(font);
    return f != nullptr ? TTF_FontLineSkip(f) : 0;
}

} // namespace engine
