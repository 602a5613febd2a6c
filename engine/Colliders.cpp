#include "engine/BoxCollider.hpp"
#include "engine/GameObject.hpp"
#include "engine/SphereCollider.hpp"

#include <glm/common.hpp>

#include <algorithm>
#include <cmath>

namespace engine {

ColliderBounds BoxCollider::worldBounds() const {
    const glm::mat4 m = transform().localToWorldMatrix();
    const glm::vec3 half = size * 0.5f;
    ColliderBounds b;
    b.min = glm::vec3(INFINITY);
    b.max = glm::vec3(-INFINITY);
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 corner = center + glm::vec3((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y,
                                                    (i & 4) ? half.z : -half.z);
        const glm::vec3 w = glm::vec3(m * glm::vec4(corner, 1.0f));
        b.min = glm::min(b.min, w);
        b.max = glm::max(b.max, w);
    }
    b.centre = (b.min + b.max) * 0.5f;
    return b;
}

ColliderBounds SphereCollider::worldBounds() const {
    const glm::mat4 m = transform().localToWorldMatrix();
    const glm::vec3 s = glm::abs(transform().lossyScale());
    ColliderBounds b;
    b.sphere = true;
    b.centre = glm::vec3(m * glm::vec4(center, 1.0f));
    b.radius = radius * std::max({s.x, s.y, s.z});
    b.min = b.centre - glm::vec3(b.radius);
    b.max = b.centre + glm::vec3(b.radius);
    return b;
}

} // namespace engine
