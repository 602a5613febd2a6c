#pragma once

#include "engine/MeshKind.hpp"

#include <glm/vec3.hpp>

#include <vector>

namespace engine {

struct MeshVertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};
};

// The triangles of the engine's meshes, three vertices each, in the object's
// local space (inside [-0.5, 0.5]^3). Faces are flat (each face has its own
// vertices and normal); the sphere is smooth. A triangle's vertices a, b, c
// satisfy cross(b - a, c - a) pointing out of the mesh.
class MeshBuilder {
public:
    [[nodiscard]] static std::vector<MeshVertex> build(MeshKind kind);

    // Width of the chamfer on the tiles' outer top edges, and on the cube's edges.
    static constexpr float kTileBevel = 0.1f;
    static constexpr float kCubeBevel = 0.045f;
    static constexpr int kSphereSegments = 32;
    static constexpr int kSphereRings = 16;
};

} // namespace engine
