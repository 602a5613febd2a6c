#pragma once

#include "engine/Collider.hpp"

#include <glm/mat4x4.hpp>

namespace engine {

class BoxCollider final : public Collider {
public:
    glm::vec3 size{1.0f}; // local space

private:
    void computeBounds(ColliderBounds& b) const override;
    [[nodiscard]] glm::vec3 extent() const override { return size; }
    [[nodiscard]] glm::vec3 localReach() const override;
    // The bounds by the eight corners, for boxes with an infinite or NaN term.
    void cornerWalk(const glm::mat4& m, ColliderBounds& b) const;

    // What the object's position does not reach of the last bounds worked
    // out: per axis, the sums of the products of the matrix's first three
    // columns with the box's corners. An object that only moved (the avatar,
    // every step) has its bounds from these and the new position. A pure
    // function of what it keeps beside it, so a copy may keep it too.
    struct Terms {
        bool kept = false;
        float columns[12]{}; // the matrix's first three columns
        glm::vec3 center{0.0f};
        glm::vec3 size{0.0f};
        float low[3]{};  // low(x0, x1) + low(y0, y1)
        float high[3]{}; // high(x0, x1) + high(y0, y1)
        float sum[3]{};  // x0 + x1 + y0 + y1
        float z0[3]{};   // m[2] * (c.z - h.z), before the position
        float z1[3]{};   // m[2] * (c.z + h.z)
    };
    mutable Terms terms_;
};

} // namespace engine
