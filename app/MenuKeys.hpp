#pragma once

#include "app/UploadFlow.hpp"
#include "engine/Button.hpp"
#include "engine/Component.hpp"
#include "engine/Ref.hpp"
#include "ui/Keyboard.hpp"
#include "ui/Menu2D.hpp"

namespace glintway {

// The menus without a pointer. Escape (the phone's back button, a
// controller's B) closes what is open on top — a house-ad card, the name
// keyboard, the send dialog, a screen —, on the game-over panel goes back to
// the menu, and on the main menu itself opens the quit confirmation.
// Return or Space (a controller's A) takes the main action: on the main menu
// a run in colours, on the game-over panel the next run, on a house-ad card
// its Close. Only Return (and A) answers yes to the quit question: Space is
// the run's key, and a press meant for the avatar must never end the game.
class MenuKeys : public engine::Component {
public:
    engine::Ref<Menu2D> menu;
    engine::Ref<Keyboard> keyboard;
    engine::Ref<UploadFlow> upload;
    engine::Ref<engine::Button> playButton;
    engine::Ref<engine::Button> replayButton;
    engine::Ref<engine::Button> menuButton;
    engine::Ref<engine::Button> quitYesButton;
    // Behind the name keyboard, shown while it is: a tap on it puts it away.
    engine::Ref<engine::GameObject> keyboardShade;

    void onFrame() override;
    // What one Escape does now.
    void Back();
    // What one Return (`space`: one Space) does now.
    void Confirm(bool space = false);
    // Hides the name keyboard if it is up (the score card's buttons lie
    // beside it: leaving the card or sending takes it away too).
    void CloseKeyboard();

private:
    // The Close button of a house-ad card on screen, if any.
    [[nodiscard]] engine::Button* adCardClose() const;
};

} // namespace glintway
