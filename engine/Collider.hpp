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

    // A ball that holds the collider's shape wherever its transforms take
    // it, found from the local values of its object and the ancestors alone,
    // without a matrix: centred on the root object's position, rounding
    // included in the radius. worldBounds(), the box along the axes about the
    // shape, is inside the cube about the ball. The contact test skips the
    // exact bounds of pairs whose cubes are apart, most pairs in most steps.
    // An infinite radius when nothing can be said.
    struct Loose {
        glm::vec3 centre{0.0f};
        float radius = 0.0f;
    };
    [[nodiscard]] Loose looseBounds() const;

protected:
    Collider() = default;
    // A copy works its bounds out for its own transform.
    Collider(const Collider& other) : Component(other), isTrigger(other.isTrigger), center(other.center) {}

    // The bounds for the transform as it is now.
    virtual void computeBounds(ColliderBounds& out) const = 0;
    // The shape's own measure besides `center` (a box's size, a sphere's
    // radius in x), so that a change of it is seen.
    [[nodiscard]] virtual glm::vec3 extent() const = 0;
    // How far from `center` the shape reaches in its object's space (at
    // least; the sum of the axes for a box's corner).
    [[nodiscard]] virtual float localReach() const = 0;

private:
    // What looseBounds() found, level by level up from this object, and the
    // changes of each level's transform it was found for; levels deeper than
    // this are worked out every time.
    static constexpr int kKeptLevels = 4;
    struct LooseLevel {
        const Transform* transform = nullptr;
        std::uint32_t linearChanges = 0;
        std::uint32_t localChanges = 0;
        float stretch = 0.0f;
        float offset = 0.0f; // length of the local position
    };
    struct LooseKept {
        LooseLevel levels[kKeptLevels];
        float inner = -1.0f; // the shape's reach, -1 until found
        glm::vec3 center{0.0f};
        glm::vec3 extent{0.0f};
        Loose loose;
    };
    mutable LooseKept loose_;

    mutable ColliderBounds bounds_;
    mutable glm::vec3 boundsCenter_{0.0f};
    mutable glm::vec3 boundsExtent_{0.0f};
    mutable std::uint64_t boundsVersion_ = 0; // 0: never worked out
};

} // namespace engine
