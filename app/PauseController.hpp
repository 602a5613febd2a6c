#pragma once

#include "app/SoundToggle.hpp"
#include "engine/Component.hpp"
#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"

namespace glintway {

// Pauses a run when the window loses focus, on Escape (the phone's back
// button, a controller's B) or through the pause button of the run's HUD:
// game time stops and the "Paused" overlay shows. "Resume", a tap beside the
// buttons, Space or Return go on; "Menu" or Escape again leave the run for
// the menu (it counts as a game over). No input while paused, nor the input
// that resumes, reaches the avatar: the controller runs before the run's
// components and consumes the input of every paused step.
class PauseController : public engine::Component {
public:
    static constexpr int kExecutionOrder = -100;
    [[nodiscard]] int executionOrder() const override { return kExecutionOrder; }

    // Full-screen overlay with its own button; it takes the pointer, so the
    // run sees no press while it shows.
    engine::Ref<engine::GameObject> overlay;
    // The HUD's pause button: shown in a run the player plays (a tap leaves
    // a replay instead).
    engine::Ref<engine::GameObject> pauseButton;
    // Silenced while paused.
    engine::Ref<SoundToggle> sound;

    void onFrame() override;
    void onAfterFrame() override;

    void Pause();
    // The overlay's "Resume" and the tap beside its buttons.
    void Resume();
    // The overlay's "Menu": the run ends as a game over and the menu shows.
    void Menu();
    [[nodiscard]] bool paused() const { return paused_; }

private:
    bool paused_ = false;
    bool resumedThisFrame_ = false;
};

} // namespace glintway
