#pragma once

#include "engine/Component.hpp"
#include "engine/Ref.hpp"
#include "ui/Keyboard.hpp"

#include <string>

namespace glintway {

// Takes the typed name: the keyboard's OK key (and sending a score) makes it
// the player's name and saves it with its digest (Sys::SaveName). While the name keyboard is open
// the physical keyboard types into it too (Backspace deletes, Return is OK),
// and the screenshot key is off, so typing "c" takes no picture.
class NameEntry : public engine::Component {
public:
    engine::Ref<Keyboard> keyboard;
    // The screenshot component (C key), switched off while typing.
    engine::Ref<engine::Component> capScreen;

    void onFrame() override;

    // The OK key. An empty or blank text keeps the name there is.
    void Ok();
    // Makes the typed text the player's name, as OK does, without closing
    // the keyboard (the send button keeps it too).
    void keepTyped();
    [[nodiscard]] bool typing() const;

    // The name a typed text gives: without leading and trailing spaces.
    [[nodiscard]] static std::string nameFrom(const std::string& typed);

private:
    void typeText(Keyboard& k, const std::string& utf8);
};

} // namespace glintway
