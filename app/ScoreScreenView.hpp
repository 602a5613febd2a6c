#pragma once

#include "app/ReplayController.hpp"
#include "engine/Button.hpp"
#include "engine/Component.hpp"
#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"
#include "engine/Text.hpp"

namespace glintway {

// Keeps the score screen's texts current while it is open: the player's name,
// the best score of the profile, and the hint under a send button that waits
// for a better score; "Watch best run" while there is one to watch.
class ScoreScreenView : public engine::Component {
public:
    engine::Ref<engine::Text> nameText;
    engine::Ref<engine::Text> bestText;
    engine::Ref<engine::Button> sendButton;
    engine::Ref<engine::GameObject> sentHint;
    // "Watch best run", usable once a best run is kept.
    engine::Ref<engine::Button> watchButton;
    engine::Ref<ReplayController> replay;

    void onFrame() override;
};

} // namespace glintway
