/*
 * Fits a view of a given aspect into the window's drawable area, centred between bars, and maps
 * window points into it. An aspect of zero or less fills the whole area.
 */
#include "platform/sdl/Letterbox.hpp"

#include <glm/common.hpp>

#include <algorithm>
#include <cmath>

namespace engine {

Letterbox::Letterbox(glm::ivec2 windowSize, glm::ivec2 drawableSize, float aspect)
    : window_(glm::max(windowSize, glm::ivec2(1))), drawable_(glm::max(drawableSize, glm::ivec2(1))) {
    const float w = static_cast<float>(drawable_.x);
    const float h = static_cast<float>(drawable_.y);
    if (aspect <= 0.0f) {
        aspect = w / h;
    }
    // A 1920x1080 drawable at 9:16 gives 607.5, rounded to 608 wide, with 656 pixels left of it.
    if (w / h > aspect) {
        // Wider than the canvas: bars left and right.
        viewSize_ = {std::clamp(static_cast<int>(std::lround(h * aspect)), 1, drawable_.x), drawable_.y};
    } else {
        viewSize_ = {drawable_.x, std::clamp(static_cast<int>(std::lround(w / aspect)), 1, drawable_.y)};
    }
    const int left = (drawable_.x - viewSize_.x) / 2;
    top_ = (drawable_.y - viewSize_.y) / 2;
    // GL counts from the bottom, so the origin is the bar below the view, which takes the odd
    // pixel.
    viewOrigin_ = {left, drawable_.y - viewSize_.y - top_};
}

glm::vec2 Letterbox::toView(glm::vec2 windowPoint) const {
    const glm::vec2 scale = glm::vec2(drawable_) / glm::vec2(window_);
    const glm::vec2 d = windowPoint * scale; // drawable pixels, y down
    // Points over the bars are not clamped and fall outside the view's size.
    return {d.x - static_cast<float>(viewOrigin_.x),
            static_cast<float>(viewSize_.y) - (d.y - static_cast<float>(top_))};
}

glm::vec2 Letterbox::normalizedToView(glm::vec2 fraction) const {
    return toView(fraction * glm::vec2(window_));
}

} // namespace engine
