#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>

namespace engine {

class GameObject;

// Position, rotation and scale of a game object relative to its parent.
// The world is left-handed: X right, Y up, Z forward; a positive yaw turns +Z
// towards +X. Euler angles are in degrees, applied Z, then X, then Y.
//
// The matrices and the world rotation and scale are worked out when first
// read and kept until a local value of this transform or of an ancestor
// changes: a step reads them many times (colliders, moves, the camera) and
// most objects stand still. The kept values are those the parent chain gives
// in the same arithmetic, so caching changes no result.
class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    [[nodiscard]] glm::vec3 localPosition() const { return localPosition_; }
    void setLocalPosition(glm::vec3 p) {
        localPosition_ = p;
        localChanged();
    }
    [[nodiscard]] glm::quat localRotation() const { return localRotation_; }
    void setLocalRotation(glm::quat q) {
        localRotation_ = q;
        kept_ &= static_cast<std::uint8_t>(~kLinearPart);
        ++linearChanges_;
        localChanged();
    }
    [[nodiscard]] glm::vec3 localScale() const { return localScale_; }
    void setLocalScale(glm::vec3 s) {
        localScale_ = s;
        kept_ &= static_cast<std::uint8_t>(~kLinearPart);
        ++linearChanges_;
        localChanged();
    }

    [[nodiscard]] glm::vec3 localEulerAngles() const { return toEuler(localRotation_); }
    void setLocalEulerAngles(glm::vec3 degrees) { setLocalRotation(fromEuler(degrees)); }

    // World space.
    [[nodiscard]] glm::vec3 position() const;
    void setPosition(glm::vec3 world) {
        // A root's world position is its local one (a tween sets the avatar's every step).
        if (parent_ == nullptr) {
            setLocalPosition(world);
        } else {
            setPositionUnderParent(world);
        }
    }
    [[nodiscard]] glm::quat rotation() const;
    void setRotation(glm::quat world);
    [[nodiscard]] glm::vec3 eulerAngles() const { return toEuler(rotation()); }
    void setEulerAngles(glm::vec3 degrees) { setRotation(fromEuler(degrees)); }
    // The product of the scales down the parent chain (ignores rotation skew).
    [[nodiscard]] glm::vec3 lossyScale() const;

    [[nodiscard]] const glm::mat4& localMatrix() const;
    [[nodiscard]] const glm::mat4& localToWorldMatrix() const;
    // Counts the times the world matrix was worked out anew: a reader that
    // derived something from it (a collider's bounds) knows it still holds
    // while this stays the same.
    [[nodiscard]] std::uint64_t worldVersion() const {
        (void)localToWorldMatrix();
        return worldVersion_;
    }
    // Counts the changes of the local values (any of them), and of the
    // rotation and scale alone: a reader that derived something from them
    // knows it holds while these stay.
    [[nodiscard]] std::uint32_t localChanges() const { return localChanges_; }
    [[nodiscard]] std::uint32_t linearChanges() const { return linearChanges_; }
    // For a reader that derives something from the local values of this
    // transform and all its ancestors: keepDerived() marks the chain and
    // gives a stamp; derivedHolds(stamp) stays true until a local value of
    // this transform or of an ancestor changes (or the parent does). The
    // same bookkeeping as the world matrix's, so no walk up is needed to ask.
    [[nodiscard]] std::uint32_t keepDerived() const;
    [[nodiscard]] bool derivedHolds(std::uint32_t stamp) const {
        return (kept_ & kDerived) != 0 && stamp == derivedEpoch_;
    }

    [[nodiscard]] glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    [[nodiscard]] glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
    [[nodiscard]] glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }

    // Turns the object so that its +Z faces `target`.
    void lookAt(glm::vec3 target, glm::vec3 worldUp = glm::vec3(0, 1, 0));

    [[nodiscard]] Transform* parent() const { return parent_; }
    [[nodiscard]] GameObject& gameObject() const { return *owner_; }

    [[nodiscard]] static glm::quat fromEuler(glm::vec3 degrees);
    // Each angle in [0, 360).
    [[nodiscard]] static glm::vec3 toEuler(glm::quat q);

private:
    friend class GameObject;
    friend class World;

    // What is kept, each bit set while its value holds. A bit clear on an
    // object is clear on everything below it, so a change stops going down
    // where it finds nothing kept.
    enum Kept : std::uint8_t {
        kLocalMatrix = 1,
        kWorldMatrix = 2,
        kWorldRotation = 4,
        kLossyScale = 8,
        // Something derived from this transform and its ancestors (a
        // collider's loose box) holds; see keepDerived().
        kDerived = 32,
        kWorldValues = kWorldMatrix | kWorldRotation | kLossyScale | kDerived,
        // The first three columns of the local matrix hold for this rotation
        // and scale and for a position whose axes have the signs in
        // linearSigns_ (see localMatrix()).
        kLinearPart = 16,
    };

    void localChanged() {
        ++localChanges_;
        kept_ &= static_cast<std::uint8_t>(~kLocalMatrix);
        worldChanged();
    }
    // This object's world values and those of everything below it are stale
    // (its own local values, or an ancestor's, changed; or it has a new parent).
    void worldChanged() {
        if ((kept_ & kWorldValues) != 0) {
            forgetWorldValues();
        }
    }
    void forgetWorldValues();
    void setPositionUnderParent(glm::vec3 world);

    GameObject* owner_;
    // The parent object's transform (set with the parent by World).
    Transform* parent_ = nullptr;
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};

    std::uint32_t localChanges_ = 0;
    // Counts the times what was derived was dropped.
    mutable std::uint32_t derivedEpoch_ = 0;
    std::uint32_t linearChanges_ = 0;
    mutable std::uint8_t kept_ = 0;
    mutable std::uint8_t linearSigns_ = 0;
    mutable std::uint64_t worldVersion_ = 0;
    mutable glm::mat4 localMatrix_{1.0f};
    mutable glm::mat4 worldMatrix_{1.0f};
    mutable glm::quat worldRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    mutable glm::vec3 lossyScale_{1.0f};
};

} // namespace engine
