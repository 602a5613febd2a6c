#include "platform/sdl/TextOutline.hpp"

#include <glm/common.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {

namespace {

// The text's coverage at texel-space point (x, y) (rows from the top) as a
// linear filter with clamped edges reads it; 0 where a quad of the text,
// placed at the point's origin, would not cover the pixel. A quad covers
// the pixels whose centres lie on its left and bottom edges, not on its
// right and top ones.
float sample(const AlphaBitmap& b, float x, float y) {
    const auto w = static_cast<float>(b.width);
    const auto h = static_cast<float>(b.height);
    if (x < -0.5f || x >= w - 0.5f || y <= -0.5f || y > h - 0.5f) {
        return 0.0f;
    }
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const float tx = x - fx;
    const float ty = y - fy;
    auto texel = [&](float px, float py) {
        const int ix = std::clamp(static_cast<int>(px), 0, b.width - 1);
        const int iy = std::clamp(static_cast<int>(py), 0, b.height - 1);
        return static_cast<float>(b.at(ix, iy)) / 255.0f;
    };
    const float top = texel(fx, fy) * (1.0f - tx) + texel(fx + 1.0f, fy) * tx;
    const float bottom = texel(fx, fy + 1.0f) * (1.0f - tx) + texel(fx + 1.0f, fy + 1.0f) * tx;
    return top * (1.0f - ty) + bottom * ty;
}

std::uint8_t byte(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

} // namespace

glm::ivec2 TextOutline::padding(glm::vec2 offset) {
    return glm::ivec2(glm::ceil(glm::abs(offset)));
}

AlphaBitmap TextOutline::bake(const AlphaBitmap& text, glm::vec2 offset, float alpha) {
    const glm::vec2 o = glm::abs(offset);
    const glm::ivec2 pad = padding(offset);
    AlphaBitmap out;
    if (text.empty()) {
        return out;
    }
    out.width = text.width + 2 * pad.x;
    out.height = text.height + 2 * pad.y;
    out.channels = 2;
    out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 2u, 0);
    const std::array<glm::vec2, 4> copies{glm::vec2(o.x, o.y), glm::vec2(o.x, -o.y), glm::vec2(-o.x, o.y),
                                          glm::vec2(-o.x, -o.y)};
    const float a = std::clamp(alpha, 0.0f, 1.0f);
    std::size_t i = 0;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x, i += 2) {
            const int tx = x - pad.x;
            const int ty = y - pad.y;
            const bool inside = tx >= 0 && ty >= 0 && tx < text.width && ty < text.height;
            out.pixels[i] = inside ? text.at(tx, ty) : 0;
            float keep = 1.0f;
            for (const glm::vec2& c : copies) {
                keep *= 1.0f - a * sample(text, static_cast<float>(tx) - c.x, static_cast<float>(ty) - c.y);
            }
            out.pixels[i + 1] = byte(1.0f - keep);
        }
    }
    return out;
}

} // namespace engine
