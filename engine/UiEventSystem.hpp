#pragma once

#include "engine/Ref.hpp"
#include "engine/UiDrawList.hpp"

namespace engine {

class Button;
class Input;
class World;

// Routes the primary pointer to the user interface each frame: the topmost
// element under the pointer that takes input receives it, and the nearest
// interactable Button on it or above it is pressed, released and clicked.
class UiEventSystem {
public:
    // Hit-tests against the world's canvases, sets Input::isPointerOverUI, and
    // raises the button events of this frame.
    void update(World& world, Input& input, glm::ivec2 screenSize);

    [[nodiscard]] Button* pressedButton() const;

private:
    UiDrawList scratch_;
    Ref<Button> pressed_;
};

} // namespace engine
