#pragma once

#include "engine/Component.hpp"
#include "engine/Event.hpp"
#include "engine/Ref.hpp"
#include "game/GameManager.hpp"

#include <glm/vec3.hpp>

namespace glintway {

// Turns pointer drags, single-finger swipes and five keys into direction
// events. Taps are not reported: the run controller reads pointer presses itself.
class swipeInput : public engine::Component {
public:
    inline static thread_local engine::Ref<swipeInput> Instance;
    // Outlives worlds; destroyed subscribers drop out on their own.
    inline static thread_local engine::Event<glm::vec3> OnSwipe;

    void onCreate() override;
    void onFirstFrame() override;
    void onFrame() override;

    // The direction of a gesture whose angle is `degrees` in [0, 360),
    // counter-clockwise from the screen's right: up, left or down, or none
    // for the gaps and the whole right-hand side.
    [[nodiscard]] static GameManager::Direction directionOfAngle(float degrees);

private:
    void checkPointer();
    void checkTouch();
    void checkKeys();
    // Raises the direction of the gesture from firstPosition to lastPosition.
    void classify();

    glm::vec3 up{0.0f, 0.0f, 1.0f};
    glm::vec3 down{0.0f, 0.0f, -1.0f};
    glm::vec3 left{-1.0f, 0.0f, 0.0f};
    glm::vec3 right{1.0f, 0.0f, 0.0f};
    glm::vec3 firstPosition{0.0f};
    glm::vec3 lastPosition{0.0f};
    bool mousePressed = false;
};

} // namespace glintway
