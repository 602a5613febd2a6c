#pragma once

#include "engine/Component.hpp"
#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"

namespace glintway {

// "Get ready": shown while a play command waits for the fresh track (a tap
// on Play before the track is laid, or Play again), so the wait has a sign.
class GetReady : public engine::Component {
public:
    engine::Ref<engine::GameObject> label;

    void onFrame() override;
};

} // namespace glintway
