#pragma once

#include "engine/Component.hpp"

#include <glm/vec3.hpp>

namespace engine {

// World-space bounds of a collider for overlap tests.
struct ColliderBounds {
    bool sphere = false;
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    glm::vec3 centre{0.0f};
    float radius = 0.0f;
};

// Base of the colliders. Overlaps in which at least one collider is a trigger
// begin contacts (see World's frame order).
class Collider : public Component {
public:
    bool isTrigger = false;
    glm::vec3 center{0.0f}; // local space

    [[nodiscard]] virtual ColliderBounds worldBounds() const = 0;
};

} // namespace engine
