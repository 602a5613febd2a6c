/*
 * Builds the view and projection matrices from a CameraView and maps world points to pixels with
 * their product. Both drawing matrices and project() go through viewProjection(), so a projected
 * point lands where that matrix would draw it. Out-of-range angles, clip distances and sizes are
 * clamped on the way, not reported.
 */
#include "platform/sdl/CameraMath.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace engine {

glm::mat4 CameraMath::view(const CameraView& camera) {
    const glm::mat4 world =
        glm::translate(glm::mat4(1.0f), camera.position) * glm::mat4_cast(camera.rotation);
    // The mirror is applied after the inverse, in eye space, so it flips Z relative to the camera
    // and not the world.
    return glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(world);
}

float CameraMath::verticalFieldOfView(float fieldOfView, float aspect) {
    const float fov = std::clamp(fieldOfView, 0.01f, 179.0f);
    // Written as a negation so that a NaN aspect also returns here.
    if (!(aspect > 0.0f) || aspect >= kFramedAspect) {
        return fov;
    }
    // The same horizontal half-width as the framed view: tan(h/2) = aspect * tan(v/2).
    const float halfWidth = std::tan(glm::radians(fov) * 0.5f) * kFramedAspect;
    // With a field of 60 and an aspect of 0.45, halfWidth is 0.577 * 0.5625 = 0.325, and 0.325 /
    // 0.45 gives about 71.6 degrees.
    return std::clamp(glm::degrees(2.0f * std::atan(halfWidth / aspect)), 0.01f, 179.0f);
}

glm::mat4 CameraMath::projection(const CameraView& camera, float aspect) {
    aspect = std::max(aspect, 1e-4f);
    const float fov = verticalFieldOfView(camera.fieldOfView, aspect);
    const float nearClip = std::max(camera.nearClip, 1e-4f);
    // Far must stay beyond near, as the projection divides by their difference.
    const float farClip = std::max(camera.farClip, nearClip * 1.001f);
    return glm::perspective(glm::radians(fov), aspect, nearClip, farClip);
}

glm::mat4 CameraMath::viewProjection(const CameraView& camera, glm::ivec2 viewSize) {
    const float aspect =
        static_cast<float>(std::max(viewSize.x, 1)) / static_cast<float>(std::max(viewSize.y, 1));
    return projection(camera, aspect) * view(camera);
}

std::optional<CameraMath::Projected> CameraMath::project(const CameraView& camera, glm::ivec2 viewSize,
                                                         glm::vec3 world) {
    const glm::vec4 clip = viewProjection(camera, viewSize) * glm::vec4(world, 1.0f);
    // The bound is positive, so this also keeps the division below away from zero.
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
