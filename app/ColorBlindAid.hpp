#pragma once

#include "engine/Component.hpp"
#include "engine/Ref.hpp"
#include "engine/Text.hpp"

#include <cstdint>
#include <string_view>

namespace glintway {

// The colour-blind aid: a menu setting, kept in the preferences store
// ("ColorBlindAid"), that marks every palette colour with its own symbol on
// the gates and on the avatar in colour mode (ColorSymbol draws them).
class ColorBlindAid : public engine::Component {
public:
    static constexpr const char* kPreferenceKey = "ColorBlindAid";

    // The button's label: "Colour-blind aid: on" / "... off".
    engine::Ref<engine::Text> label;

    void onCreate() override;
    void onFirstFrame() override;

    void Toggle();
    // Says its state again (the language changed).
    void Relabel() { showLabel(); }
    // Whether the symbols show; false without a live aid component.
    [[nodiscard]] static bool active();
    // The symbol of palette index `color`: a circle, a triangle, a square,
    // then a diamond and a star for longer palettes.
    [[nodiscard]] static std::string_view symbol(std::int32_t color);

private:
    void showLabel();

    inline static engine::Ref<ColorBlindAid> instance_;
    bool on_ = false;
};

} // namespace glintway
