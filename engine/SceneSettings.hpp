#pragma once

#include "engine/Color.hpp"

#include <glm/vec3.hpp>

namespace engine {

// Lighting and background of the 3D view.
struct SceneSettings {
    // Direction the light travels (from the light towards the scene).
    glm::vec3 lightDirection{-0.4f, -1.0f, 0.6f};
    Color lightColor{1.0f, 0.97f, 0.92f, 1.0f};
    float lightIntensity = 0.85f;
    Color ambientColor{0.38f, 0.4f, 0.46f, 1.0f};
    // Soft vertical gradient behind the scene.
    Color backgroundTop{0.16f, 0.2f, 0.3f, 1.0f};
    Color backgroundBottom{0.05f, 0.06f, 0.1f, 1.0f};
};

} // namespace engine
