/*
 * Turns game events into vibration and keeps the on/off setting as 1 or 0 in the preferences; the
 * toggle and the event handlers all send their pulses through pulse(), where the setting is
 * checked.
 */
#include "app/HapticFeedback.hpp"

#include "app/Texts.hpp"
#include "engine/Haptics.hpp"
#include "engine/World.hpp"

namespace glintway {

void HapticFeedback::onCreate() {
    on_ = world().preferences().getInt(kPreferenceKey, 1) != 0;
}

void HapticFeedback::onFirstFrame() {
    showLabel();
}

void HapticFeedback::Toggle() {
    on_ = !on_;
    world().preferences().setInt(kPreferenceKey, on_ ? 1 : 0);
    showLabel();
    if (on_) {
        pulse(kBestStrength, kBestMs); // what it feels like
    }
}

void HapticFeedback::showLabel() {
    if (engine::Text* t = label.get()) {
        const engine::Haptics* h = engine::Haptics::current();
        // Support is asked for before the setting, so a device that cannot vibrate shows the same
        // text whichever way on_ stands.
        t->text = h == nullptr || !h->supported() ? Texts::get("haptics_none")
                                                  : Texts::get(on_ ? "haptics_on" : "haptics_off");
    }
}

void HapticFeedback::pulse(float strength, int milliseconds) {
    if (!on_) {
        return;
    }
    // Counted before the device is looked up, so the count rises even with no haptics present.
    ++pulses_;
    if (engine::Haptics* h = engine::Haptics::current()) {
        h->pulse(strength, milliseconds);
    }
}

void HapticFeedback::OnMissed(const GameManager::Miss& miss) {
    (void)miss;
    pulse(kMissStrength, kMissMs);
}

void HapticFeedback::OnBestPassed(std::int32_t score) {
    (void)score;
    pulse(kBestStrength, kBestMs);
}

} // namespace glintway
