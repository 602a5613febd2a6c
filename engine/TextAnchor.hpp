/*
 * Nine text placements numbered row by row from the top left, so MiddleCenter is 4.
 */
#pragma once

#include <cstdint>

namespace engine {

enum class TextAnchor : std::int32_t {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

} // namespace engine
