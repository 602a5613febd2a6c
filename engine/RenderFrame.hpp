#pragma once

#include "engine/Color.hpp"
#include "engine/MeshKind.hpp"
#include "engine/SceneSettings.hpp"
#include "engine/UiDrawList.hpp"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include <string>
#include <vector>

namespace engine {

class Component;

struct MeshDraw {
    MeshKind mesh = MeshKind::Cube;
    glm::mat4 model{1.0f};
    Color color = Color::white;
    float emission = 0.0f;
};

struct TextMeshDraw {
    const std::string* text = nullptr;
    glm::vec3 position{0.0f};
    Color color = Color::white;
    float characterSize = 0.25f;
    const Component* source = nullptr;
};

struct CameraView {
    bool valid = false;
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f}; // looks along its +Z (left-handed world)
    float fieldOfView = 60.0f;
    float nearClip = 0.1f;
    float farClip = 200.0f;
    Color clearColor = Color::black;
};

// Everything a renderer draws for one frame; rebuilt each frame into the same
// storage, so an unchanged scene allocates nothing.
struct RenderFrame {
    glm::ivec2 screenSize{0};
    CameraView camera;
    SceneSettings scene;
    std::vector<MeshDraw> meshes;
    std::vector<TextMeshDraw> texts;
    UiDrawList ui;
};

} // namespace engine
