#pragma once

#include "engine/Component.hpp"
#include "engine/Ref.hpp"
#include "engine/Text.hpp"
#include "game/GameManager.hpp"

#include <cstdint>

namespace glintway {

// Vibration as feedback, a setting kept in the preferences ("Haptics", on by
// default where the device can vibrate): a short strong pulse on a miss, a
// light one the moment a run passes its best and when it ends on a new best.
// Replays vibrate nothing. The pulses go to engine::Haptics (a controller's
// rumble, the phone's motor).
class HapticFeedback : public engine::Component {
public:
    static constexpr const char* kPreferenceKey = "Haptics";
    static constexpr int kMissMs = 90;
    static constexpr float kMissStrength = 0.9f;
    static constexpr int kBestMs = 30;
    static constexpr float kBestStrength = 0.35f;

    // The settings button's label.
    engine::Ref<engine::Text> label;

    void onCreate() override;
    void onFirstFrame() override;

    void Toggle();
    [[nodiscard]] bool on() const { return on_; }
    // Pulses given so far (for tests and tools).
    [[nodiscard]] std::int32_t pulses() const { return pulses_; }

    void OnMissed(const GameManager::Miss& miss);
    void OnBestPassed(std::int32_t score);
    void showLabel();

private:
    void pulse(float strength, int milliseconds);

    bool on_ = true;
    std::int32_t pulses_ = 0;
};

} // namespace glintway
