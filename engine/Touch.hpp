#pragma once

#include <glm/vec2.hpp>

#include <cstdint>

namespace engine {

enum class TouchPhase : std::int32_t { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen this frame; positions in pixels, y up.
struct Touch {
    std::int64_t fingerId = 0;
    TouchPhase phase = TouchPhase::Began;
    glm::vec2 position{0.0f};
};

} // namespace engine
