#pragma once

#include "app/ReplayController.hpp"
#include "app/ScoresModel.hpp"
#include "app/UploadFlow.hpp"
#include "engine/Button.hpp"
#include "engine/Component.hpp"
#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"
#include "engine/Text.hpp"

namespace glintway {

// Keeps the score screen's texts current while it is open: the player's name,
// the best score of the tab's kind (colours, shapes, today's daily run), "Watch best run" while there is one
// to watch, and the send button: usable when the tab's best run has not been sent yet, with a line saying why
// it is not (no leaderboard, nothing kept, an unranked daily run, or already sent: beat it to send again).
class ScoreScreenView : public engine::Component {
public:
    engine::Ref<engine::Text> nameText;
    engine::Ref<engine::Text> bestText;
    // "Best", or "Today's best" on the Daily tab.
    engine::Ref<engine::Text> bestLabel;
    engine::Ref<engine::Button> sendButton;
    // "Beat your best to send again".
    engine::Ref<engine::GameObject> sentHint;
    // Why nothing can be sent.
    engine::Ref<engine::Text> sendHint;
    // "Watch best run", usable once a best run is kept.
    engine::Ref<engine::Button> watchButton;
    engine::Ref<ReplayController> replay;
    engine::Ref<ScoresModel> model;
    engine::Ref<UploadFlow> upload;

    void onFrame() override;
};

} // namespace glintway
