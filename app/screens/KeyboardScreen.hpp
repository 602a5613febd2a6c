#pragma once

#include "app/MenuKeys.hpp"
#include "app/NameEntry.hpp"
#include "app/UiBuilder.hpp"
#include "engine/Button.hpp"
#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"
#include "ui/Keyboard.hpp"

namespace glintway {

// The name keyboard that slides up from the bottom edge over the Scores
// screen: the typed name above the keys, the shade behind it that puts it
// away when tapped, and OK.
//
// Keys of at least the tap target on a side. A portrait phone has room for
// eight of them across, so there the keys run in alphabetical order, eight a
// row; a landscape screen takes the usual ten-column rows.
class KeyboardScreen {
public:
    engine::Ref<Keyboard> keyboard;
    engine::Ref<engine::GameObject> shade;
    engine::Ref<engine::Button> okButton;

    // In the menu canvas `overlay`.
    [[nodiscard]] static KeyboardScreen build(UiBuilder& ui, engine::GameObject& overlay);
    void connect(NameEntry& names, MenuKeys& keys) const;
};

} // namespace glintway
