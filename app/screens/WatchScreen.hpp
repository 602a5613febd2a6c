#pragma once

#include "app/UiBuilder.hpp"
#include "engine/Button.hpp"
#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"
#include "engine/Text.hpp"

namespace glintway {

// The end of a watched run: whose run it was, on which board, its score, and
// Watch again, Back (to the scores or the menu, where the player came from)
// and "Share this run" for a run on the server. The run's HUD carries the
// watch line (whose run, how to leave) while it plays.
class WatchScreen {
public:
    engine::Ref<engine::GameObject> panel;
    engine::Ref<engine::Text> nameText;
    engine::Ref<engine::Text> boardText;
    engine::Ref<engine::Text> scoreText;
    engine::Ref<engine::Button> againButton;
    engine::Ref<engine::Button> backButton;
    engine::Ref<engine::Button> shareButton;
    // While the run plays: whose it is, and how to leave.
    engine::Ref<engine::Text> watchLine;
    engine::Ref<engine::Text> leaveHint;

    // The panel on the run's `canvas`, the watch line in its `hud`.
    [[nodiscard]] static WatchScreen build(UiBuilder& ui, engine::GameObject& canvas,
                                           engine::GameObject& hud);
};

} // namespace glintway
