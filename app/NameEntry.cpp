#include "app/NameEntry.hpp"

#include "engine/GameObject.hpp"
#include "engine/World.hpp"
#include "services/OvGlobals.hpp"
#include "services/Sys.hpp"

namespace glintway {

namespace {

// Bytes of the UTF-8 sequence that starts with `lead`.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if ((lead >> 5) == 0x6) {
        return 2;
    }
    if ((lead >> 4) == 0xE) {
        return 3;
    }
    return (lead >> 3) == 0x1E ? 4 : 1;
}

} // namespace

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
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // A sequence cut short ends where its continuation bytes do, so the
        // character after it keeps its own case.
        std::size_t n = 1;
        while (n < sequenceLength(lead) && i + n < utf8.size() &&
               (static_cast<unsigned char>(utf8[i + n]) & 0xC0u) == 0x80u) {
            ++n;
        }
        const std::string symbol = utf8.substr(i, n);
        i += n;
        if (n == 1 && (lead < 0x20 || lead == 0x7F)) {
            continue; // control characters are keys, not text
        }
        // The keyboard cases by its shift key; a physical key brings its own case.
        const bool shift = k.isShiftPressed;
        k.isShiftPressed = Keyboard::LowerCase(symbol) != symbol; // a capital, whatever its script
        k.PrintSymbol(symbol);
        k.isShiftPressed = shift;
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
