/*
 * Combines the saved mute choice and a temporary hold into one master volume. Toggle() and Hold()
 * each change their own input and then call apply(), which works everything out again, so ending a
 * hold cannot undo a mute the player chose.
 */
#include "app/SoundToggle.hpp"

#include "app/Texts.hpp"
#include "engine/AudioBackend.hpp"
#include "engine/GameObject.hpp"
#include "engine/World.hpp"

namespace glintway {

bool SoundToggle::muted() const {
    return world().preferences().getInt(kPreferenceKey, 0) != 0;
}

void SoundToggle::onFirstFrame() {
    apply();
}

void SoundToggle::onFrame() {
    const engine::GameObject* typing = typingPanel.get();
    if (world().input().keyWentDown(engine::Key::M) && (typing == nullptr || !typing->activeInHierarchy())) {
        Toggle();
    }
}

void SoundToggle::Toggle() {
    world().preferences().setInt(kPreferenceKey, muted() ? 0 : 1);
    apply();
    if (Toasts* t = toasts.get()) {
        t->showText(muted() ? "toast_sound_off" : "toast_sound_on");
    }
}

void SoundToggle::Hold(bool silent) {
    held_ = silent;
    apply();
}

void SoundToggle::apply() {
    const bool off = muted();
    // Either reason is enough for silence, while the label below follows the saved choice alone.
    world().audio().setMasterVolume(off || held_ ? 0.0f : 1.0f);
    if (engine::Text* t = label.get()) {
        t->text = Texts::get(off ? "sound_off" : "sound_on");
    }
}

} // namespace glintway
