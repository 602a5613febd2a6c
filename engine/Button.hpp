#pragma once

#include "engine/Component.hpp"
#include "engine/Event.hpp"

namespace engine {

// A pressable element. The event system presses it when the pointer goes down
// over it (its graphics or its children's) and releases it when the pointer
// goes up; a release over the same button is a click.
class Button : public Component {
public:
    bool interactable = true;
    // Opacity factor for the button's graphics while not interactable.
    float disabledAlpha = 0.45f;

    Event<> onClick;
    Event<> onPress;
    Event<> onRelease;

    [[nodiscard]] bool pressed() const { return pressed_; }
    [[nodiscard]] bool isInteractable() const { return interactable; }
    void setInteractable(bool value) { interactable = value; }

private:
    friend class UiEventSystem;
    bool pressed_ = false;
};

} // namespace engine
