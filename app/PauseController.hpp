#pragma once

#include "app/SoundToggle.hpp"
#include "engine/Component.hpp"
#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"

namespace glintway {

// Pauses a run when the window loses focus (or on Escape, the phone's back
// button): game time stops and the "Paused" overlay shows. A tap on the
// overlay (or Space, Return) resumes; no input while paused, nor the input
// that resumes, reaches the avatar: the controller runs before the run's
// components and consumes the input of every paused step.
class PauseController : public engine::Component {
public:
    static constexpr int kExecutionOrder = -100;
    [[nodiscard]] int executionOrder() const override { return kExecutionOrder; }

    // Full-screen overlay with its own button; it takes the pointer, so the
    // run sees no press while it shows.
    engine::Ref<engine::GameObject> overlay;
    // Silenced while paused.
    engine::Ref<SoundToggle> sound;

    void onFrame() override;
    void onAfterFrame() override;

    void Pause();
    // The overlay's button.
    void Resume();
    [[nodiscard]] bool paused() const { return paused_; }

private:
    bool paused_ = false;
    bool resumedThisFrame_ = false;
};

} // namespace glintway
