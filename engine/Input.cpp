#include "engine/Input.hpp"

namespace engine {

void Input::beginFrame() {
    pointerWentDown_ = false;
    pointerWentUp_ = false;
    keyDown_.fill(false);
    keyUp_.fill(false);
    text_.clear();
    focusLost_ = false;
    focusGained_ = false;
}

void Input::feedPointerMove(glm::vec2 position) { pointerPosition_ = position; }

void Input::feedPointerButton(bool down, glm::vec2 position) {
    pointerPosition_ = position;
    if (down && !pointerHeld_) {
        pointerWentDown_ = true;
        pointerHeld_ = true;
    } else if (!down && pointerHeld_) {
        pointerWentUp_ = true;
        pointerHeld_ = false;
    }
}

void Input::feedKey(Key key, bool down) {
    const std::size_t i = index(key);
    if (i == 0 || i >= kKeys) {
        return;
    }
    if (down && !keyHeld_[i]) {
        keyDown_[i] = true;
        keyHeld_[i] = true;
    } else if (!down && keyHeld_[i]) {
        keyUp_[i] = true;
        keyHeld_[i] = false;
    }
}

void Input::feedText(const std::string& utf8) { text_ += utf8; }

void Input::feedFocus(bool focused) {
    if (focused == focused_) {
        return;
    }
    focused_ = focused;
    (focused ? focusGained_ : focusLost_) = true;
    if (!focused) {
        // Keys and buttons held when the window lost focus never report going up.
        keyHeld_.fill(false);
        pointerHeld_ = false;
    }
}

} // namespace engine
