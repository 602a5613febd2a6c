#pragma once

#include "engine/Component.hpp"

#include <glm/vec2.hpp>

namespace engine {

// Root of a user-interface tree. Its children are laid out in canvas units on
// a reference resolution that is scaled, aspect kept, to the screen.
class Canvas : public Component {
public:
    enum class ScaleMode {
        // The canvas covers the whole screen. The reference, turned to the
        // screen's orientation, has its short side matched to the screen's
        // short side; where that would leave the long side shorter than the
        // reference's, the long side is matched instead. So the reference
        // always fits and the canvas grows along one axis: 1080 x 1920 on a
        // 9:16 phone, 1080 x 2340 on a 9:19.5 one, 1920 x 1080 at 16:9,
        // 1440 x 1920 at 3:4.
        MatchShortSide,
        // The canvas is the reference itself, as large as fits, centred; the
        // rest of the screen is outside it.
        FitReference,
    };

    glm::vec2 referenceResolution{1080.0f, 1920.0f};
    ScaleMode scaleMode = ScaleMode::MatchShortSide;
    // Canvases draw in ascending order; later ones on top.
    int sortOrder = 0;
};

} // namespace engine
