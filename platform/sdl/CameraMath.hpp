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
//
// The view fills the window at any shape. A camera's field of view is the
// vertical one of the 9:16 portrait view the game is framed for: on a wider
// view it stays (more world at the sides), on a taller one the horizontal
// field of that 9:16 view is kept instead, so the track ahead never leaves
// the sides of a narrow screen.
class CameraMath {
public:
    static constexpr float kFramedAspect = 9.0f / 16.0f;

    [[nodiscard]] static glm::mat4 view(const CameraView& camera);
    // The vertical field of view, degrees, a view of `aspect` (width / height) gets.
    [[nodiscard]] static float verticalFieldOfView(float fieldOfView, float aspect);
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
