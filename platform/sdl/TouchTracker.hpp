#pragma once

#include "engine/Touch.hpp"

#include <glm/vec2.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace engine {

class Input;

// Works out the phase of every finger for each frame from SDL's finger
// events, and drives the primary pointer from the first finger down, so a
// finger is one source of pointer input.
//
// A finger that goes down and up within one frame still reports Began in that
// frame and Ended in the next, so a quick tap is never lost. A finger that
// lands with the id of one still reported this frame (phones hand a lifted
// finger's id to the next) begins in the first frame that id is free.
class TouchTracker {
public:
    // At the start of a display frame, before its events (a waiting finger
    // may press the pointer).
    void beginFrame(Input& input);

    void fingerDown(std::int64_t id, glm::vec2 position, Input& input);
    void fingerMove(std::int64_t id, glm::vec2 position, Input& input);
    void fingerUp(std::int64_t id, glm::vec2 position, Input& input);
    // Every finger is cancelled (the window lost focus).
    void cancelAll();

    // This frame's fingers, in the order they went down.
    [[nodiscard]] const std::vector<Touch>& touches() const { return touches_; }
    [[nodiscard]] std::optional<std::int64_t> primaryFinger() const { return primary_; }

private:
    Touch* find(std::int64_t id);
    Touch* waitingFinger(std::int64_t id);

    void begin(std::int64_t id, glm::vec2 position, Input& input);

    std::vector<Touch> touches_;
    std::vector<std::int64_t> endNextFrame_;
    // Fingers down whose id is still taken this frame, and where they are.
    std::vector<Touch> waiting_;
    std::optional<std::int64_t> primary_;
};

} // namespace engine
