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
// a run in colours, on the game-over panel the replay, on the quit
// confirmation yes, on a house-ad card its Close.
class MenuKeys : public engine::Component {
public:
    engine::Ref<Menu2D> menu;
    engine::Ref<Keyboard> keyboard;
    engine::Ref<UploadFlow> upload;
    engine::Ref<engine::Button> playButton;
    engine::Ref<engine::Button> replayButton;
    engine::Ref<engine::Button> quitYesButton;

    void onFrame() override;
    // What one Escape does now.
    void Back();
    // What one Return does now.
    void Confirm();
    // Hides the name keyboard if it is up (the score card's buttons lie
    // beside it: leaving the card or sending takes it away too).
    void CloseKeyboard();

private:
    // The Close button of a house-ad card on screen, if any.
    [[nodiscard]] engine::Button* adCardClose() const;
};

} // namespace glintway
