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

    // A box along the axes that holds worldBounds() wherever the collider's
    // transforms take it, found from the local values of its object and the
    // ancestors alone, without their matrices: about the root object's
    // position, `half` from it on each axis, rounding included. The contact
    // test skips the exact bounds of pairs whose loose boxes are apart, most
    // pairs in most steps. Infinite when nothing can be said.
    struct Loose {
        glm::vec3 centre{0.0f};
        glm::vec3 half{0.0f};
    };
    [[nodiscard]] const Loose& looseBounds() const;

protected:
    Collider() = default;
    // A copy works its bounds out for its own transform.
    Collider(const Collider& other) : Component(other), isTrigger(other.isTrigger), center(other.center) {}

    // The bounds for the transform as it is now.
    virtual void computeBounds(ColliderBounds& out) const = 0;
    // The shape's own measure besides `center` (a box's size, a sphere's
    // radius in x), so that a change of it is seen.
    [[nodiscard]] virtual glm::vec3 extent() const = 0;
    // How far from `center` the shape reaches along each axis of its
    // object's space (at least), turned and scaled with it.
    [[nodiscard]] virtual glm::vec3 localReach() const = 0;
    // A reach the world bounds take scaled but not turned (a sphere's radius
    // by its largest scale); 0 for none.
    [[nodiscard]] virtual float unturnedReach() const { return 0.0f; }

private:
    // What looseBounds() found, level by level up from this object, and the
    // changes of each level's transform it was found for; levels deeper than
    // this are worked out every time.
    static constexpr int kKeptLevels = 4;
    struct LooseLevel {
        const Transform* transform = nullptr;
        std::uint32_t linearChanges = 0;
        std::uint32_t localChanges = 0;
        glm::vec3 reach[3]{}; // the columns of |rotation x scale|
        float largestScale = 0.0f;
        glm::vec3 offset{0.0f}; // |local position|
        // What the level made of the reach from below the last time.
        glm::vec3 in{0.0f};
        glm::vec3 out{0.0f};
        bool outKept = false;
    };
    struct LooseKept {
        LooseLevel levels[kKeptLevels];
        bool shapeKept = false;
        std::uint32_t stamp = 0; // the transform's keepDerived() then
        glm::vec3 inner{0.0f};   // |center| + the shape's reach
        float unturned = 0.0f;
        glm::vec3 center{0.0f};
        glm::vec3 extent{0.0f};
        Loose loose;
    };
    mutable LooseKept loose_;
    // The box about `root`'s position with `reach` and the rounding room of
    // `level` levels above this object, kept.
    const Loose& finishLoose(const Transform& root, glm::vec3 reach, int level) const;

    mutable ColliderBounds bounds_;
    mutable glm::vec3 boundsCenter_{0.0f};
    mutable glm::vec3 boundsExtent_{0.0f};
    mutable std::uint64_t boundsVersion_ = 0; // 0: never worked out
};

} // namespace engine
