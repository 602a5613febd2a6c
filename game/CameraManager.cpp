/*
 * Holds the camera at a fixed start view and, once followPlayer() is called, places it after each
 * frame at the avatar's position plus the distance measured in resetCamera().
 */
#include "game/CameraManager.hpp"

#include "engine/Camera.hpp"
#include "engine/World.hpp"

namespace glintway {

void CameraManager::onCreate() {
    resetCamera();
}

void CameraManager::resetCamera() {
    transform().setPosition(kStartPosition);
    engine::Camera* camera = gameObject().getComponent<engine::Camera>();
    if (camera == nullptr) {
        camera = world().mainCamera();
    }
    if (camera != nullptr) {
        camera->fieldOfView = kFieldOfView;
    }
    isFollowing = false;
    const engine::GameObject* player = Player.get();
    // The avatar must already be back at its start, or the offset comes out wrong; without an
    // avatar the origin stands in.
    distanceVector =
        transform().position() - (player != nullptr ? player->transform().position() : glm::vec3(0.0f));
}

void CameraManager::onAfterFrame() {
    if (!isFollowing) {
        return;
    }
    if (const engine::GameObject* player = Player.get()) {
        transform().setPosition(player->transform().position() + distanceVector);
    }
}

} // namespace glintway
