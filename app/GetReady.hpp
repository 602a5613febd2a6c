#pragma once

#include "engine/Component.hpp"
#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"

namespace glintway {

// "Get ready": shown while a play command waits for the fresh track longer
// than a glance, so a real wait has a sign; never over the menu's buttons
// (the track of a restart is laid in a few steps: no sign flashes then).
class GetReady : public engine::Component {
public:
    // Game seconds a play command waits before the sign shows.
    static constexpr float kAfter = 0.12f;

    engine::Ref<engine::GameObject> label;

    void onFrame() override;

private:
    float waited_ = 0.0f;
};

} // namespace glintway
