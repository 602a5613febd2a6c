/*
 * Polls pointer, touch and keys once per frame and raises OnSwipe with a direction vector. Pointer
 * and touch both record a start and an end point in the same two fields, and classify turns these
 * into an angle and then a direction when the gesture ends. Keys skip that path and raise their
 * direction at once.
 */
#include "game/swipeInput.hpp"

#include "engine/Input.hpp"
#include "engine/World.hpp"

#include <array>
#include <cmath>

namespace glintway {

namespace {

glm::vec3 screenPoint(glm::vec2 p) {
    return {p.x, p.y, 0.0f};
}

} // namespace

void swipeInput::onCreate() {
    Instance = this;
}

void swipeInput::onFirstFrame() {
    mousePressed = false;
}

void swipeInput::onFrame() {
    checkPointer();
    checkTouch();
    checkKeys();
}

// The bands leave gaps between them, so an unclear diagonal gives none: 90 is up and 180 is left,
// but 135 is neither.
GameManager::Direction swipeInput::directionOfAngle(float degrees) {
    // Bounds included; the right-hand side is reserved for the keys.
    if (degrees >= 60.0f && degrees <= 120.0f) {
        return GameManager::Direction::up;
    }
    if (degrees >= 150.0f && degrees <= 210.0f) {
        return GameManager::Direction::left;
    }
    if (degrees >= 240.0f && degrees <= 300.0f) {
        return GameManager::Direction::down;
    }
    return GameManager::Direction::none;
}

void swipeInput::classify() {
    const glm::vec3 d = lastPosition - firstPosition;
    // atan2 gives -180 to 180 degrees; adding 360 and taking the remainder brings that into the
    // range directionOfAngle expects. A drag of (0, -50) gives -90, then 270, which is down. A
    // gesture that ends where it began gives 0 and so raises nothing.
    const float a = std::fmod(std::atan2(d.y, d.x) * 57.29578f + 360.0f, 360.0f);
    switch (directionOfAngle(a)) {
    case GameManager::Direction::up:
        OnSwipe.raise(up);
        break;
    case GameManager::Direction::left:
        OnSwipe.raise(left);
        break;
    case GameManager::Direction::down:
        OnSwipe.raise(down);
        break;
    case GameManager::Direction::none:
    // directionOfAngle does not return right; it is listed so that the switch names each
    // direction.
    case GameManager::Direction::right:
        break;
    }
}

void swipeInput::checkPointer() {
    const engine::Input& input = world().input();
    // The press is handled before the release, so a press and release within one frame still
    // measure from the new start point.
    if (input.pointerWentDown()) {
        firstPosition = screenPoint(input.pointerPosition());
        mousePressed = true;
    }
    if (input.pointerHeld() && mousePressed) {
        lastPosition = screenPoint(input.pointerPosition());
    }
    if (input.pointerWentUp()) {
        lastPosition = screenPoint(input.pointerPosition());
        classify();
    }
}

void swipeInput::checkTouch() {
    const engine::Input& input = world().input();
    // Two or more fingers are ignored, and the recorded points stay as they were.
    if (input.touchCount() != 1) {
        return;
    }
    const engine::Touch& touch = input.touch(0);
    switch (touch.phase) {
    case engine::TouchPhase::Began:
        // Both points are set, so an end point left from an earlier gesture cannot leak into this
        // one.
        firstPosition = screenPoint(touch.position);
        lastPosition = firstPosition;
        break;
    case engine::TouchPhase::Moved:
        lastPosition = screenPoint(touch.position);
        break;
    case engine::TouchPhase::Ended:
        lastPosition = screenPoint(touch.position);
        classify();
        break;
    case engine::TouchPhase::Stationary:
    // A cancelled touch is dropped without being classified, so it raises no direction.
    case engine::TouchPhase::Cancelled:
        break;
    }
}

void swipeInput::checkKeys() {
    static constexpr std::array<engine::Key, 5> kKeys{engine::Key::LeftArrow, engine::Key::RightArrow,
                                                      engine::Key::UpArrow, engine::Key::DownArrow,
                                                      engine::Key::Space};
    const engine::Input& input = world().input();
    for (engine::Key key : kKeys) {
        if (input.keyWentDown(key)) {
            // All five keys mean right, the left arrow included. The loop does not stop at the
            // first hit, so two keys pressed in the same frame raise two events.
            OnSwipe.raise(right);
        }
    }
}

} // namespace glintway
