#pragma once

#include "engine/Component.hpp"
#include "engine/Ref.hpp"
#include "engine/Text.hpp"
#include "game/GameManager.hpp"

#include <cstdint>

namespace glintway {

// What a run leaves behind: the profile's best score (the one the score
// screen shows and sends) raised the moment the run passes it, with its
// digests kept valid, and "New best!" on the game-over panel when it did.
class RunResults : public engine::Component {
public:
    engine::Ref<engine::Text> newBestText;

    void onFrame() override;

private:
    GameManager::GameState last_ = GameManager::GameState::menu;
    std::int32_t bestAtStart_ = 0;
};

} // namespace glintway
