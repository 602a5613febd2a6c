#pragma once

#include "engine/Color.hpp"
#include "engine/Component.hpp"

#include <string>

namespace engine {

// Text placed in the 3D scene, facing the camera, centred on its object.
class TextMesh : public Component {
public:
    std::string text;
    Color color = Color::white;
    float characterSize = 0.25f; // world units per line
};

} // namespace engine
