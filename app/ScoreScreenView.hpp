#pragma once

#include "engine/Button.hpp"
#include "engine/Component.hpp"
#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"
#include "engine/Text.hpp"

namespace glintway {

// Keeps the score screen's texts current while it is open: the player's name,
// the best score of the profile, and the hint under a send button that waits
// for a better score.
class ScoreScreenView : public engine::Component {
public:
    engine::Ref<engine::Text> nameText;
    engine::Ref<engine::Text> bestText;
    engine::Ref<engine::Button> sendButton;
    engine::Ref<engine::GameObject> sentHint;

    void onFrame() override;
};

} // namespace glintway
