#pragma once

#include "engine/Collider.hpp"

namespace engine {

class BoxCollider final : public Collider {
public:
    glm::vec3 size{1.0f}; // local space

private:
    [[nodiscard]] ColliderBounds computeBounds() const override;
    [[nodiscard]] glm::vec3 extent() const override { return size; }
};

} // namespace engine
