/*
 * A spherical collision shape, sized in local space, with world-space bounds.
 */
#pragma once

#include "engine/Collider.hpp"

namespace engine {

class SphereCollider final : public Collider {
public:
    float radius = 0.5f; // local space

    [[nodiscard]] ColliderBounds worldBounds() const override;
};

} // namespace engine
