#pragma once

#include "app/UiBuilder.hpp"
#include "engine/Button.hpp"
#include "engine/Ref.hpp"
#include "ui/Menu2D.hpp"
#include "ui/UiElement.hpp"

namespace glintway {

// The settings panel: sound, vibration, the colour-blind aid and the
// language, each a button that says its state and switches it, and Back.
class SettingsScreen {
public:
    engine::Ref<UiElement> screen;
    engine::Ref<engine::Button> soundButton;
    engine::Ref<engine::Button> hapticsButton;
    engine::Ref<engine::Button> colorBlindButton;
    engine::Ref<engine::Button> languageButton;
    engine::Ref<engine::Button> backButton;

    [[nodiscard]] static SettingsScreen build(UiBuilder& ui, engine::GameObject& overlay);
    void connect(Menu2D& menu) const;
};

} // namespace glintway
