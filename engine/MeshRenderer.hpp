#pragma once

#include "engine/Color.hpp"
#include "engine/Component.hpp"
#include "engine/MeshKind.hpp"

namespace engine {

// Draws one of the engine's meshes with its own material colour, lit by the
// scene's directional light, in the object's world transform.
class MeshRenderer : public Component {
public:
    MeshKind mesh = MeshKind::Cube;
    Color color = Color::white;
    // Glow added on top of the lit colour (0 = none); for gates and gems.
    float emission = 0.0f;

    [[nodiscard]] Color materialColor() const { return color; }
    void setMaterialColor(Color c) { color = c; }
};

} // namespace engine
