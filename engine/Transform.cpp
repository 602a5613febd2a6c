#include "engine/Transform.hpp"

#include "engine/GameObject.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include <cmath>

namespace engine {

void Transform::forgetWorldValues() {
    if ((kept_ & kDerived) != 0) {
        ++derivedEpoch_;
    }
    kept_ &= static_cast<std::uint8_t>(~kWorldValues);
    for (const auto& child : owner_->children_) {
        child->transform_.worldChanged();
    }
}

std::uint32_t Transform::keepDerived() const {
    // Up the chain: a bit kept here is kept on every ancestor, so that a
    // change above comes down to this one.
    for (const Transform* t = this; t != nullptr && (t->kept_ & kDerived) == 0; t = t->parent_) {
        t->kept_ |= kDerived;
    }
    return derivedEpoch_;
}

const glm::mat4& Transform::localMatrix() const {
    if ((kept_ & kLocalMatrix) != 0) {
        return localMatrix_;
    }
    const glm::vec3 p = localPosition_;
    const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    const auto signs =
        static_cast<std::uint8_t>((p.x < 0.0f ? 1 : 0) | (p.y < 0.0f ? 2 : 0) | (p.z < 0.0f ? 4 : 0));
    if ((kept_ & kLinearPart) != 0 && finite && signs == linearSigns_) {
        // Only the position moved (the avatar, every step). In translate(p) *
        // rotation, the position reaches the first three columns only as
        // p * 0, whose sign is p's; the last column is p (a zero made +0)
        // and 1, which the scale leaves alone. So those columns stand, and
        // this is the full product's matrix to the bit.
        localMatrix_[3] = glm::vec4(p.x + 0.0f, p.y + 0.0f, p.z + 0.0f, 1.0f);
    } else {
        glm::mat4 m = glm::translate(glm::mat4(1.0f), p);
        m *= glm::mat4_cast(localRotation_);
        localMatrix_ = glm::scale(m, localScale_);
        // An infinite or NaN position reaches every column.
        kept_ = finite ? static_cast<std::uint8_t>(kept_ | kLinearPart)
                       : static_cast<std::uint8_t>(kept_ & ~kLinearPart);
        linearSigns_ = signs;
    }
    kept_ |= kLocalMatrix;
    return localMatrix_;
}

const glm::mat4& Transform::localToWorldMatrix() const {
    if ((kept_ & kWorldMatrix) == 0) {
        const Transform* p = parent();
        worldMatrix_ = p != nullptr ? p->localToWorldMatrix() * localMatrix() : localMatrix();
        ++worldVersion_;
        kept_ |= kWorldMatrix;
    }
    return worldMatrix_;
}

glm::vec3 Transform::position() const {
    const Transform* p = parent();
    if (p == nullptr) {
        return localPosition_;
    }
    return glm::vec3(p->localToWorldMatrix() * glm::vec4(localPosition_, 1.0f));
}

void Transform::setPositionUnderParent(glm::vec3 world) {
    const Transform* p = parent();
    // Under a parent scaled to nothing (a tile at the start of its fly-in) no
    // local position reaches `world`: the local one stays, never NaN.
    const glm::vec3 local = glm::vec3(glm::inverse(p->localToWorldMatrix()) * glm::vec4(world, 1.0f));
    if (std::isfinite(local.x) && std::isfinite(local.y) && std::isfinite(local.z)) {
        setLocalPosition(local);
    }
}

glm::quat Transform::rotation() const {
    if ((kept_ & kWorldRotation) == 0) {
        const Transform* p = parent();
        worldRotation_ = p != nullptr ? p->rotation() * localRotation_ : localRotation_;
        kept_ |= kWorldRotation;
    }
    return worldRotation_;
}

void Transform::setRotation(glm::quat world) {
    const Transform* p = parent();
    setLocalRotation(p != nullptr ? glm::inverse(p->rotation()) * world : world);
}

glm::vec3 Transform::lossyScale() const {
    if ((kept_ & kLossyScale) == 0) {
        const Transform* p = parent();
        lossyScale_ = p != nullptr ? p->lossyScale() * localScale_ : localScale_;
        kept_ |= kLossyScale;
    }
    return lossyScale_;
}

void Transform::lookAt(glm::vec3 target, glm::vec3 worldUp) {
    const glm::vec3 dir = target - position();
    // A target at the object's own position gives no direction, and normalizing a zero vector
    // would give NaN, so the rotation stays as it was.
    if (glm::length(dir) < 1e-6f) {
        return;
    }
    setRotation(glm::quatLookAtLH(glm::normalize(dir), worldUp));
}

glm::quat Transform::fromEuler(glm::vec3 degrees) {
    const glm::vec3 r = glm::radians(degrees);
    const glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
    const glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
    const glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    return qy * qx * qz;
}

glm::vec3 Transform::toEuler(glm::quat q) {
    // R = Ry * Rx * Rz; m[col][row].
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    const float sx = -m[2][1];
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    if (std::abs(sx) < 0.99999f) {
        // asin gives a pitch from -90 to 90, so (100, 0, 0) comes back as (80, 180, 180): the same
        // rotation in other angles.
        x = std::asin(sx);
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Looking straight up or down: fold the roll into the yaw.
        x = sx > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
        // At pitch 90 just yaw minus roll can be told apart: (90, 50, 20) comes back as (90, 30,
        // 0).
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    auto wrap = [](float radians) {
        float d = glm::degrees(radians);
        d = std::fmod(d, 360.0f);
        if (d < 0.0f) {
            d += 360.0f;
        }
        // A tiny negative angle plus 360 can round to 360 itself, which would break the [0, 360)
        // range.
        if (d >= 359.9995f) {
            d = 0.0f;
        }
        return d;
    };
    return {wrap(x), wrap(y), wrap(z)};
}

} // namespace engine
