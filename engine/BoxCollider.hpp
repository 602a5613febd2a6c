#pragma once

#include "engine/Collider.hpp"

namespace engine {

class BoxCollider final : public Collider {
public:
    glm::vec3 size{1.0f}; // local space

    [[nodiscard]] ColliderBounds worldBounds() const override;
};

} // namespace engine
