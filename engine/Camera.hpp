#pragma once

#include "engine/Color.hpp"
#include "engine/Component.hpp"

namespace engine {

// A perspective camera looking along its object's +Z. The one marked main
// renders the scene.
class Camera : public Component {
public:
    float fieldOfView = 60.0f; // vertical, degrees
    float nearClip = 0.1f;
    float farClip = 200.0f;
    bool isMain = true;
    Color clearColor{0.1f, 0.1f, 0.12f, 1.0f};
};

} // namespace engine
