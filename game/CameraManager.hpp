#pragma once

#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"
#include "game/ManagerBase.hpp"

#include <glm/vec3.hpp>

namespace glintway {

// Sits on the main camera: a fixed diagonal view of the track's start, and
// during a run a fixed offset from the avatar (the view slides, never turns).
class CameraManager : public ManagerBase {
public:
    static constexpr glm::vec3 kStartPosition{6.0f, 6.0f, -6.0f};
    static constexpr float kFieldOfView = 40.0f;

    engine::Ref<engine::GameObject> Player;

    void onCreate() override;
    void onAfterFrame() override;

    // Back to the start view; also undoes the game-over zoom.
    void resetCamera();
    void followPlayer() { isFollowing = true; }

    [[nodiscard]] bool following() const { return isFollowing; }
    [[nodiscard]] glm::vec3 getDistanceVector() const { return distanceVector; }

private:
    glm::vec3 distanceVector{0.0f};
    bool isFollowing = false;
};

} // namespace glintway
