/*
 * Gathers platform events into lasting states (held keys, pointer, focus) and edges that wait for
 * a step. Feeds between two steps add up: a press and release before the same step leave both
 * edges set and the key not held. endStep then clears the edges and keeps the held states.
 */
#include "engine/Input.hpp"

#include <algorithm>

namespace engine {

void Input::endStep() {
    if (!touches_.empty()) {
        // Ended touches must go before the phases are reset, or they would turn Stationary and
        // stay.
        std::erase_if(touches_, [](const Touch& t) {
            return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Cancelled;
        });
        for (Touch& t : touches_) {
            t.phase = TouchPhase::Stationary;
        }
    }
    pointerWentDown_ = false;
    pointerWentUp_ = false;
    if (keyEdges_) {
        keyEdges_ = false;
        keyDown_.fill(false);
        keyUp_.fill(false);
    }
    text_.clear();
    focusLost_ = false;
    focusGained_ = false;
}

void Input::setTouches(std::vector<Touch> touches) {
    if (touches.empty() && touches_.empty()) {
        return; // no touch screen, or no finger on it
    }
    // Only unseen edges can still be here: endStep made the rest stationary.
    for (const Touch& old : touches_) {
        // Fingers are matched by id, so a missing one gives end().
        auto it = std::find_if(touches.begin(), touches.end(),
                               [&old](const Touch& t) { return t.fingerId == old.fingerId; });
        const bool edge = old.phase == TouchPhase::Began || old.phase == TouchPhase::Ended ||
                          old.phase == TouchPhase::Cancelled;
        // A tap that began and vanished before any step ran is put back, so the next step still
        // sees it.
        if (edge && it == touches.end()) {
            touches.push_back(old);
        } else if (old.phase == TouchPhase::Began &&
                   (it->phase == TouchPhase::Moved || it->phase == TouchPhase::Stationary)) {
            // Began followed by Moved before a step is reported as Began, with the rest of the
            // newer entry kept.
            it->phase = TouchPhase::Began;
        }
    }
    touches_ = std::move(touches);
}

void Input::feedPointerMove(glm::vec2 position) {
    pointerPosition_ = position;
}

void Input::feedPointerButton(bool down, glm::vec2 position) {
    pointerPosition_ = position;
    // Only a change of the held state makes an edge, so a repeated down does nothing.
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
    // Index 0 and indices past the tables are ignored.
    if (i == 0 || i >= kKeys) {
        return;
    }
    if (down && !keyHeld_[i]) {
        keyDown_[i] = true;
        keyHeld_[i] = true;
        keyEdges_ = true;
    } else if (!down && keyHeld_[i]) {
        keyUp_[i] = true;
        keyHeld_[i] = false;
        keyEdges_ = true;
    }
}

void Input::feedText(const std::string& utf8) {
    text_ += utf8;
}

void Input::feedFocus(bool focused) {
    if (focused == focused_) {
        return;
    }
    focused_ = focused;
    (focused ? focusGained_ : focusLost_) = true;
    if (!focused) {
        // Keys and buttons held when the window lost focus never report going up.
        keyHeld_.fill(false);
        // No up edge is set here, and a release arriving later makes none either, since nothing is
        // held any more.
        pointerHeld_ = false;
    }
}

} // namespace engine
