#include "platform/sdl/CameraMath.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>

namespace engine {

glm::mat4 CameraMath::view(const CameraView& camera) {
    const glm::mat4 world =
        glm::translate(glm::mat4(1.0f), camera.position) * glm::mat4_cast(camera.rotation);
    return glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(world);
}

glm::mat4 CameraMath::projection(const CameraView& camera, float aspect) {
    const float fov = std::clamp(camera.fieldOfView, 0.01f, 179.0f);
    const float nearClip = std::max(camera.nearClip, 1e-4f);
    const float farClip = std::max(camera.farClip, nearClip * 1.001f);
    return glm::perspective(glm::radians(fov), std::max(aspect, 1e-4f), nearClip, farClip);
}

glm::mat4 CameraMath::viewProjection(const CameraView& camera, glm::ivec2 viewSize) {
    const float aspect =
        static_cast<float>(std::max(viewSize.x, 1)) / static_cast<float>(std::max(viewSize.y, 1));
    return projection(camera, aspect) * view(camera);
}

std::optional<CameraMath::Projected> CameraMath::project(const CameraView& camera, glm::ivec2 viewSize,
                                                         glm::vec3 world) {
    const glm::vec4 clip = viewProjection(camera, viewSize) * glm::vec4(world, 1.0f);
    if (clip.w <= std::max(camera.nearClip, 1e-4f)) {
        return std::nullopt;
    }
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    Projected p;
    p.pixel = (ndc * 0.5f + 0.5f) * glm::vec2(viewSize);
    p.depth = clip.w; // w of a perspective projection is the eye-space distance
    return p;
}

} // namespace engine
