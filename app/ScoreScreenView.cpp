#include "app/ScoreScreenView.hpp"

#include "services/OvGlobals.hpp"

#include <string>

namespace glintway {

void ScoreScreenView::onFrame() {
    if (engine::Text* t = nameText.get()) {
        t->text = OvGlobals::playerName;
    }
    if (engine::Text* t = bestText.get()) {
        t->text = std::to_string(OvGlobals::bestScore);
    }
    if (engine::GameObject* hint = sentHint.get()) {
        const engine::Button* send = sendButton.get();
        // Only once there is a best score: before it, nothing was ever sent.
        hint->setActive(send != nullptr && !send->interactable && OvGlobals::bestScore > 0);
    }
    if (engine::Button* watch = watchButton.get()) {
        watch->interactable = replay && replay->hasBest();
    }
}

} // namespace glintway
