#pragma once

#include "app/UploadFlow.hpp"
#include "engine/Component.hpp"
#include "engine/Ref.hpp"
#include "ui/Keyboard.hpp"
#include "ui/Menu2D.hpp"

namespace glintway {

// Escape in the menu (the phone's back button, a controller's B): it closes
// what is open on top — the name keyboard, the send dialog, a screen — and on
// the main menu itself opens the quit confirmation.
class MenuKeys : public engine::Component {
public:
    engine::Ref<Menu2D> menu;
    engine::Ref<Keyboard> keyboard;
    engine::Ref<UploadFlow> upload;

    void onFrame() override;
    // What one Escape does now.
    void Back();
};

} // namespace glintway
