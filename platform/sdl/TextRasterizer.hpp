#pragma once

#include "platform/sdl/AlphaBitmap.hpp"
#include "platform/sdl/TextLayout.hpp"

#include <glm/vec2.hpp>

#include <string_view>

namespace engine {

class FontSet;

// Lays a text out with the FontSet and draws it with SDL_ttf into a coverage
// bitmap just large enough for it (white text; colour is applied when drawn).
class TextRasterizer {
public:
    enum class Align { Left, Centre, Right };

    explicit TextRasterizer(FontSet& fonts) : fonts_(fonts) {}

    [[nodiscard]] TextLayout::Block layout(std::string_view text, int pixelSize, bool bold, int wrapWidth);
    // The largest size from minSize to maxSize at which the text fits `box`
    // (wrapped to wrapWidth); minSize when none does.
    [[nodiscard]] int bestFitSize(std::string_view text, int maxSize, int minSize, bool bold, int wrapWidth,
                                  glm::ivec2 box);
    // Lines are aligned to each other within the bitmap's width.
    [[nodiscard]] AlphaBitmap render(std::string_view text, int pixelSize, bool bold, int wrapWidth,
                                     Align align, int* lineCount = nullptr);

private:
    FontSet& fonts_;
};

} // namespace engine
