#pragma once

#include "engine/Color.hpp"
#include "engine/Component.hpp"

#include <glm/vec2.hpp>

namespace engine {

// Draws the Text (or Image) of its object again behind it, offset in four
// directions by `effectDistance`, in `effectColor`. Switched by enabled().
class Outline : public Component {
public:
    Color effectColor{0.0f, 0.0f, 0.0f, 0.5f};
    glm::vec2 effectDistance{2.0f, -2.0f}; // canvas units
};

} // namespace engine
