#pragma once

#include "engine/Component.hpp"

#include <glm/vec3.hpp>

#include <cstdint>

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

    // In world space. Every step tests every collider, and most of them stand
    // still (the gates of resting tiles): the bounds are worked out again only
    // when the transform's world matrix or the shape has changed since.
    [[nodiscard]] const ColliderBounds& worldBounds() const;

protected:
    Collider() = default;
    // A copy works its bounds out for its own transform.
    Collider(const Collider& other) : Component(other), isTrigger(other.isTrigger), center(other.center) {}

    // The bounds for the transform as it is now.
    virtual void computeBounds(ColliderBounds& out) const = 0;
    // The shape's own measure besides `center` (a box's size, a sphere's
    // radius in x), so that a change of it is seen.
    [[nodiscard]] virtual glm::vec3 extent() const = 0;

private:
    mutable ColliderBounds bounds_;
    mutable glm::vec3 boundsCenter_{0.0f};
    mutable glm::vec3 boundsExtent_{0.0f};
    mutable std::uint64_t boundsVersion_ = 0; // 0: never worked out
};

} // namespace engine
