#pragma once

#include "engine/RenderFrame.hpp"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <optional>

namespace engine {

// The main camera's matrices for GL. The world is left-handed and a camera
// looks along its +Z; GL's eye space is right-handed looking along -Z, so the
// view matrix mirrors Z. The mirror turns outward-facing triangles clockwise
// on screen, which is why the renderer's front faces are GL_CW.
class CameraMath {
public:
    [[nodiscard]] static glm::mat4 view(const CameraView& camera);
    [[nodiscard]] static glm::mat4 projection(const CameraView& camera, float aspect);
    [[nodiscard]] static glm::mat4 viewProjection(const CameraView& camera, glm::ivec2 viewSize);

    // A world point to view pixels (origin lower left, y up) and its distance
    // along the view direction; nothing for points behind the near plane.
    struct Projected {
        glm::vec2 pixel{0.0f};
        float depth = 0.0f;
    };
    [[nodiscard]] static std::optional<Projected> project(const CameraView& camera, glm::ivec2 viewSize,
                                                          glm::vec3 world);
};

} // namespace engine
