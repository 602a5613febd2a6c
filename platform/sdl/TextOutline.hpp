#pragma once

#include "platform/sdl/AlphaBitmap.hpp"

#include <glm/vec2.hpp>

namespace engine {

// A text's outline baked beside its coverage, so an outlined text is one
// quad instead of five. An outline is the text drawn four times behind
// itself, offset by (+-x, +-y), in one colour of alpha `alpha`; where the
// copies overlap they cover as blended layers do, 1 - (1 - a c1)...(1 - a c4).
// The baked bitmap is the text's padded by `padding` pixels on each side,
// with two channels: the text's coverage (as it was) and the outline's,
// each copy sampled as a GPU's linear filter samples a quad at a fractional
// offset, and nothing beyond the copy's own quad.
class TextOutline {
public:
    // The pixels each side grows by for an offset.
    [[nodiscard]] static glm::ivec2 padding(glm::vec2 offset);
    // `text`: one channel. `offset`: the outline's distance in pixels (its
    // signs do not matter); `alpha`: the outline colour's own alpha.
    [[nodiscard]] static AlphaBitmap bake(const AlphaBitmap& text, glm::vec2 offset, float alpha);
};

} // namespace engine
