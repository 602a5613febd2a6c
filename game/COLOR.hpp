#pragma once

#include <cstdint>

namespace glintway {

// Palette index of the avatar and of a gate. The values index
// GameManager::colors and are compared across components.
enum class COLOR : std::int32_t { red = 0, green = 1, blue = 2 };

} // namespace glintway
