/*
 * Keeps one on/off flag, loaded from the preferences on creation and stored again at each toggle,
 * together with the label. The static active() reaches the flag through instance_, so callers need
 * no reference to the component.
 */
#include "app/ColorBlindAid.hpp"

#include "app/Texts.hpp"
#include "engine/World.hpp"

#include <array>

namespace glintway {

void ColorBlindAid::onCreate() {
    instance_ = this;
    on_ = world().preferences().getInt(kPreferenceKey, 0) != 0;
}

void ColorBlindAid::onFirstFrame() {
    showLabel();
}

void ColorBlindAid::Toggle() {
    on_ = !on_;
    world().preferences().setInt(kPreferenceKey, on_ ? 1 : 0);
    showLabel();
}

bool ColorBlindAid::active() {
    const ColorBlindAid* aid = instance_.get();
    return aid != nullptr && aid->on_;
}

std::string_view ColorBlindAid::symbol(std::int32_t color) {
    // Shapes that differ in outline, so they tell apart at a glance and in any colour.
    static constexpr std::array<std::string_view, 5> kSymbols = {"\u25CF", "\u25B2", "\u25A0", "\u25C6",
                                                                 "\u2605"};
    // A negative index means no colour and gets no symbol; it must be caught before the unsigned
    // cast.
    if (color < 0) {
        return "";
    }
    // Longer palettes wrap around: index 7 gives 7 % 5 = 2, the square.
    return kSymbols[static_cast<std::size_t>(color) % kSymbols.size()];
}

void ColorBlindAid::showLabel() {
    if (engine::Text* t = label.get()) {
        t->text = Texts::get(on_ ? "colorblind_on" : "colorblind_off");
    }
}

} // namespace glintway
