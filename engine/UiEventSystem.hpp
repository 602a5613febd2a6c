#pragma once

#include "engine/Ref.hpp"

namespace engine {

class Button;
class Input;
class World;

// Routes the primary pointer to the user interface each frame: the topmost
// element under the pointer that takes input receives it, and the nearest
// interactable Button on it or above it is pressed, released and clicked.
class UiEventSystem {
public:
    // Hit-tests against the world's layout (World::uiLayout), sets
    // Input::isPointerOverUI, and raises the button events of this step.
    void update(World& world, Input& input);

    [[nodiscard]] Button* pressedButton() const;

private:
    Ref<Button> pressed_;
};

} // namespace engine
