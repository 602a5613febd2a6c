/*
 * Describes a collider by one local-space radius and answers the base class's shape queries
 * through private overrides.
 */
#pragma once

#include "engine/Collider.hpp"

namespace engine {

class SphereCollider final : public Collider {
public:
    float radius = 0.5f; // local space

private:
    void computeBounds(ColliderBounds& b) const override;
    // Carries the radius in x alone.
    [[nodiscard]] glm::vec3 extent() const override { return glm::vec3(radius, 0.0f, 0.0f); }
    [[nodiscard]] glm::vec3 localReach() const override { return glm::vec3(0.0f); }
    [[nodiscard]] float unturnedReach() const override;
};

} // namespace engine
