#include "app/NameEntry.hpp"

#include "engine/GameObject.hpp"
#include "engine/Utf8.hpp"
#include "engine/World.hpp"
#include "services/OvGlobals.hpp"
#include "services/Sys.hpp"

namespace glintway {

std::string NameEntry::nameFrom(const std::string& typed) {
    const auto first = typed.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    const auto last = typed.find_last_not_of(' ');
    return typed.substr(first, last - first + 1);
}

bool NameEntry::typing() const {
    const Keyboard* k = keyboard.get();
    return k != nullptr && k->gameObject().activeInHierarchy();
}

void NameEntry::onFrame() {
    const bool on = typing();
    if (engine::Component* cap = capScreen.get()) {
        cap->setEnabled(!on);
    }
    if (!on) {
        return;
    }
    Keyboard& k = *keyboard;
    const engine::Input& input = world().input();
    typeText(k, input.textTyped());
    if (input.keyWentDown(engine::Key::Backspace)) {
        k.PrintSymbol("backspace");
    }
    if (input.keyWentDown(engine::Key::Return)) {
        Ok();
    }
}

void NameEntry::typeText(Keyboard& k, const std::string& utf8) {
    // Character by character, so each keeps its own case; bytes that are no
    // UTF-8 arrive as U+FFFD, which the keyboard does not type.
    for (const char32_t code : engine::Utf8::decode(utf8)) {
        if (code < 0x20 || code == 0x7F) {
            continue; // control characters are keys, not text
        }
        std::string symbol;
        engine::Utf8::append(symbol, code);
        // The keyboard cases by its shift key; a physical key brings its own case.
        const bool shift = k.isShiftPressed;
        k.isShiftPressed = Keyboard::LowerCase(symbol) != symbol; // a capital, whatever its script
        k.PrintSymbol(symbol);
        k.isShiftPressed = shift;
    }
}

void NameEntry::keepTyped() {
    const std::string name = nameFrom(Keyboard::keyboardString);
    if (!name.empty() && name != OvGlobals::playerName) {
        OvGlobals::playerName = name;
        Sys::SaveName();
    }
}

void NameEntry::Ok() {
    const std::string name = nameFrom(Keyboard::keyboardString);
    if (!name.empty()) {
        OvGlobals::playerName = name;
        Sys::SaveName();
    }
    if (Keyboard* k = keyboard.get(); k != nullptr && k->gameObject().activeInHierarchy()) {
        k->Hide();
    }
}

} // namespace glintway
