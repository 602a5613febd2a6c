#pragma once

#include <cstdint>

namespace glintway {

// Shape of the avatar and of a gate, in the order of the named child objects
// ("PlayerAvatarCube"/"cubeGate", ...Sphere, ...Tetra).
enum class FORM : std::int32_t { cube = 0, sphere = 1, tetra = 2 };

} // namespace glintway
