#pragma once

#include <glm/vec2.hpp>

namespace engine {

// Where the game's view sits in the window. The game's view fills the whole
// drawable (aspect 0); with an aspect it is the largest rectangle of that
// aspect that fits, centred, with bars around it. The drawable may be larger
// than the window (high-DPI); the view is in drawable pixels, and pointer
// positions are mapped into it.
class Letterbox {
public:
    Letterbox() = default;
    // `aspect` is width / height of the view; 0 or less: the drawable's own.
    Letterbox(glm::ivec2 windowSize, glm::ivec2 drawableSize, float aspect);

    // Size of the view in drawable pixels.
    [[nodiscard]] glm::ivec2 viewSize() const { return viewSize_; }
    // Lower-left corner of the view in the drawable, GL convention (y up).
    [[nodiscard]] glm::ivec2 viewOrigin() const { return viewOrigin_; }
    [[nodiscard]] glm::ivec2 drawableSize() const { return drawable_; }

    // A point in window coordinates (origin top left, y down) to view pixels
    // (origin lower left, y up). Points in the bars map outside the view.
    [[nodiscard]] glm::vec2 toView(glm::vec2 windowPoint) const;
    // A touch position given as fractions of the window (0..1, y down).
    [[nodiscard]] glm::vec2 normalizedToView(glm::vec2 fraction) const;

private:
    glm::ivec2 window_{1};
    glm::ivec2 drawable_{1};
    glm::ivec2 viewSize_{1};
    glm::ivec2 viewOrigin_{0};
    int top_ = 0; // rows of bar above the view
};

} // namespace engine
