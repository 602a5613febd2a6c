#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace engine {

class GameObject;

// Position, rotation and scale of a game object relative to its parent.
// The world is left-handed: X right, Y up, Z forward; a positive yaw turns +Z
// towards +X. Euler angles are in degrees, applied Z, then X, then Y.
class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}

    [[nodiscard]] glm::vec3 localPosition() const { return localPosition_; }
    void setLocalPosition(glm::vec3 p) { localPosition_ = p; }
    [[nodiscard]] glm::quat localRotation() const { return localRotation_; }
    void setLocalRotation(glm::quat q) { localRotation_ = q; }
    [[nodiscard]] glm::vec3 localScale() const { return localScale_; }
    void setLocalScale(glm::vec3 s) { localScale_ = s; }

    [[nodiscard]] glm::vec3 localEulerAngles() const { return toEuler(localRotation_); }
    void setLocalEulerAngles(glm::vec3 degrees) { localRotation_ = fromEuler(degrees); }

    // World space.
    [[nodiscard]] glm::vec3 position() const;
    void setPosition(glm::vec3 world);
    [[nodiscard]] glm::quat rotation() const;
    void setRotation(glm::quat world);
    [[nodiscard]] glm::vec3 eulerAngles() const { return toEuler(rotation()); }
    void setEulerAngles(glm::vec3 degrees) { setRotation(fromEuler(degrees)); }
    // The product of the scales down the parent chain (ignores rotation skew).
    [[nodiscard]] glm::vec3 lossyScale() const;

    [[nodiscard]] glm::mat4 localMatrix() const;
    [[nodiscard]] glm::mat4 localToWorldMatrix() const;

    [[nodiscard]] glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    [[nodiscard]] glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
    [[nodiscard]] glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }

    // Turns the object so that its +Z faces `target`.
    void lookAt(glm::vec3 target, glm::vec3 worldUp = glm::vec3(0, 1, 0));

    [[nodiscard]] Transform* parent() const;
    [[nodiscard]] GameObject& gameObject() const { return *owner_; }

    [[nodiscard]] static glm::quat fromEuler(glm::vec3 degrees);
    // Each angle in [0, 360).
    [[nodiscard]] static glm::vec3 toEuler(glm::quat q);

private:
    friend class GameObject;

    GameObject* owner_;
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
};

} // namespace engine
