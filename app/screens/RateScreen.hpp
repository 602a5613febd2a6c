#pragma once

#include "app/UiBuilder.hpp"
#include "engine/Button.hpp"
#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"
#include "ui/Menu2D.hpp"
#include "ui/UiElement.hpp"

namespace glintway {

// The rate prompt: three answers (now, later, never), each also closes it.
class RateScreen {
public:
    engine::Ref<UiElement> screen;
    engine::Ref<engine::Button> nowButton;
    engine::Ref<engine::Button> laterButton;
    engine::Ref<engine::Button> neverButton;

    // In the menu canvas `overlay`.
    [[nodiscard]] static RateScreen build(UiBuilder& ui, engine::GameObject& overlay);
    void connect(Menu2D& menu) const;
};

} // namespace glintway
