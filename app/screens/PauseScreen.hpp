#pragma once

#include "app/PauseController.hpp"
#include "app/SoundToggle.hpp"
#include "app/UiBuilder.hpp"
#include "engine/Button.hpp"
#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"

namespace glintway {

// Pause: the run HUD's round button, and the overlay above the menus with
// Resume (a tap beside the buttons resumes too) and Menu.
class PauseScreen {
public:
    engine::Ref<engine::Button> pauseButton;
    engine::Ref<engine::GameObject> overlay;
    engine::Ref<engine::Button> resumeButton;
    engine::Ref<engine::Button> menuButton;

    // The button in the run's `hud`, the overlay on a canvas of its own,
    // both wired to `pause` (which holds `sound` while paused).
    [[nodiscard]] static PauseScreen build(UiBuilder& ui, engine::GameObject& hud, PauseController& pause,
                                           const engine::Ref<SoundToggle>& sound);
};

} // namespace glintway
