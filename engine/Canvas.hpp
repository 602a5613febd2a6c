#pragma once

#include "engine/Component.hpp"

#include <glm/vec2.hpp>

namespace engine {

// Root of a user-interface tree. Its children are laid out in canvas units on
// a portrait reference resolution that is scaled, aspect kept, to the screen.
class Canvas : public Component {
public:
    glm::vec2 referenceResolution{1080.0f, 1920.0f};
    // Canvases draw in ascending order; later ones on top.
    int sortOrder = 0;
};

} // namespace engine
