#pragma once

#include <cstdint>

namespace engine {

// The meshes the renderers know, each fitting the cube [-0.5, 0.5]^3 of its
// object's local space (scale the object for other sizes):
// - Cube, Sphere (radius 0.5), Tetrahedron (one face down at y = -0.5, apex up).
// - Tile: a straight track tile, a slab with a bevelled top whose path runs
//   along local X (it joins neighbours on its -X and +X sides).
// - CornerTile: the same slab whose path bends from its -X side to its +Z
//   side (the track's corners are this tile turned by +90 or -90 degrees).
enum class MeshKind : std::int32_t { Cube, Sphere, Tetrahedron, Tile, CornerTile };

} // namespace engine
