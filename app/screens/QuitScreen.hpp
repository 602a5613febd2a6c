#pragma once

#include "app/UiBuilder.hpp"
#include "engine/Button.hpp"
#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"
#include "ui/Menu2D.hpp"
#include "ui/UiElement.hpp"

namespace glintway {

// The quit confirmation: Yes ends the game, No closes it.
class QuitScreen {
public:
    engine::Ref<UiElement> screen;
    engine::Ref<engine::Button> yesButton;
    engine::Ref<engine::Button> noButton;

    // In the menu canvas `overlay`.
    [[nodiscard]] static QuitScreen build(UiBuilder& ui, engine::GameObject& overlay);
    void connect(Menu2D& menu) const;
};

} // namespace glintway
