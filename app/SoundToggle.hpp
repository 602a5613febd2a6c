#pragma once

#include "engine/Component.hpp"
#include "engine/Ref.hpp"
#include "engine/Text.hpp"

#include "app/Toasts.hpp"

namespace glintway {

// The mute switch: a menu button and the M key turn all sound off or on; the
// choice is kept in the preferences store ("SoundMuted") across launches.
class SoundToggle : public engine::Component {
public:
    static constexpr const char* kPreferenceKey = "SoundMuted";

    // The button's label: "Sound: on" / "Sound: off".
    engine::Ref<engine::Text> label;
    // While this is active the keys type a name: M does not mute then.
    engine::Ref<engine::GameObject> typingPanel;
    // Says "Sound off" / "Sound on" when the player switches.
    engine::Ref<Toasts> toasts;

    void onFirstFrame() override;
    void onFrame() override;

    // The button and the M key.
    void Toggle();
    [[nodiscard]] bool muted() const;
    // Silent for a while (a paused run) without changing the kept choice.
    void Hold(bool silent);
    // Says its state again (the language changed).
    void Relabel() { apply(); }

private:
    void apply();
    bool held_ = false;
};

} // namespace glintway
