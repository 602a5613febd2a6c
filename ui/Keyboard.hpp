#pragma once

#include "engine/Color.hpp"
#include "engine/Component.hpp"
#include "engine/GameObject.hpp"
#include "engine/Image.hpp"
#include "engine/InputField.hpp"
#include "engine/Ref.hpp"
#include "engine/ResumableTask.hpp"
#include "engine/Text.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace glintway {

// The game's own on-screen keyboard for a player name: keys that type into a
// shared buffer (at most 15 characters), a shift that switches every label
// between lower and upper case, a backspace that repeats while held, and a
// panel that slides up from the bottom edge and down again.
class Keyboard : public engine::Component {
public:
    // Container of the keys: each direct child is a key, with an optional
    // child "Text" (its label); the key named "shift" (any case) may have a
    // child "Picture".
    engine::Ref<engine::GameObject> keyboard;
    engine::Ref<engine::InputField> inputField;
    bool isShiftPressed = false;
    bool isVisible = false;
    // Covers the keys while the panel slides.
    engine::Ref<engine::GameObject> blocker;
    // The shift state the labels were last drawn for.
    bool shiftFlag = false;

    // The typed text, shared by every keyboard and kept while hidden; it is
    // what a caller takes as the typed name.
    inline static std::string keyboardString;

    static constexpr std::size_t kMaxCharacters = 15;
    static constexpr engine::Color kNormalColor = engine::Color::fromBytes(128, 128, 128, 255);
    static constexpr engine::Color kPressedColor = engine::Color::fromBytes(45, 45, 45, 255);

    // Types one symbol (cased by shift), or deletes one character for
    // "backspace" in any case; shows the buffer in the input field. Control
    // characters and bytes that are no UTF-8 are left out of the buffer.
    void PrintSymbol(const std::string& s);
    void ShiftPress();
    // Redraws the labels and the shift picture when the shift state changed.
    void UpdateButtonSymbols();
    // true: deletes one character and starts the hold-to-repeat; false: stops it.
    void BackspacePressUI(bool state);
    // Hold-to-repeat on game time: after 0.5 s, a character every frame that
    // comes more than 0.06 s after the last repeat.
    [[nodiscard]] engine::ResumableTask BackspacePress(bool state);

    void CharColorNormal(const engine::Ref<engine::Text>& txt);
    void CharColorPressed(const engine::Ref<engine::Text>& txt);
    void ImageColorNormal(const engine::Ref<engine::Image>& txt);
    void ImageColorPressed(const engine::Ref<engine::Image>& txt);
    // The buffer becomes the text of `txt`; the input field is not redrawn.
    void SetKeybordString(const engine::Ref<engine::Text>& txt);

    void Show();
    void Hide();
    // Slides from half the panel's height below its anchor to as far above
    // (0.25 s of real time), then uncovers the keys.
    [[nodiscard]] engine::ResumableTask ShowYield();
    // The way back; the panel's object is deactivated at the end.
    [[nodiscard]] engine::ResumableTask HideYield();

    void onFirstFrame() override;

    // Every letter of a UTF-8 text in lower or upper case (É/é, Ж/ж).
    [[nodiscard]] static std::string LowerCase(const std::string& text);
    [[nodiscard]] static std::string UpperCase(const std::string& text);

private:
    // The keyboard the menu controller refers to (this one in a one-keyboard scene).
    Keyboard& repeatTarget();
    [[nodiscard]] engine::ResumableTask Slide(bool show);
    // The latest slide's number: an older slide still running gives way.
    std::uint64_t slides_ = 0;
};

} // namespace glintway
