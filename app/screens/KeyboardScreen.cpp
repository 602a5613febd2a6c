#include "app/screens/KeyboardScreen.hpp"

#include "app/SceneStyle.hpp"
#include "engine/Image.hpp"
#include "engine/InputField.hpp"
#include "engine/Text.hpp"

#include <array>
#include <string>

namespace glintway {

namespace {

using engine::Color;
using engine::GameObject;
using P = Place;

// The keyboard's panel and the grid of its keys, per screen shape.
struct KeyGrid {
    static constexpr float kPitch = 132.0f;
    static constexpr float kKey = 124.0f;
    static constexpr float kField = 120.0f;

    glm::vec2 panel;
    glm::vec2 keys;
    int columns;

    // The centre of the key at `column` (fractions for the wide keys) in `row` from the top.
    [[nodiscard]] glm::vec2 centre(float column, int row) const {
        const float left = (keys.x - static_cast<float>(columns) * kPitch) * 0.5f + kPitch * 0.5f;
        const float top = keys.y - 24.0f - kPitch * 0.5f;
        return {left + column * kPitch, top - static_cast<float>(row) * kPitch};
    }
    // A key `span` columns wide, its left column at `column`.
    [[nodiscard]] Place key(float column, int row, float span = 1.0f) const {
        const glm::vec2 c = centre(column + (span - 1.0f) * 0.5f, row);
        return P::at({0.0f, 0.0f}, {0.5f, 0.5f}, c, {span * kPitch - (kPitch - kKey), kKey});
    }
};

const KeyGrid kPortraitKeys{{1080, 1000}, {1080, 840}, 8};
const KeyGrid kLandscapeKeys{{1440, 850}, {1440, 690}, 10};

// A key of the name keyboard. Letter and digit keys carry a child "Text" that
// the shift key re-cases; the others a "Label" it leaves alone.
engine::Button& key(UiBuilder& ui, GameObject& keys, const std::string& name, const Place& portrait,
                    const Place& landscape, Color face) {
    GameObject& k = ui.placed(name, keys, portrait, landscape);
    ui.card(k, face, 20.0f);
    return k.addComponent<engine::Button>();
}

// The key's label turns to the pressed colour while the key is held.
void highlightWhileHeld(engine::Button& key, Keyboard& keyboard, engine::Text& label) {
    key.onPress.subscribe(keyboard, &Keyboard::CharColorPressed, engine::Ref<engine::Text>(label));
    key.onRelease.subscribe(keyboard, &Keyboard::CharColorNormal, engine::Ref<engine::Text>(label));
}

// One order on every screen, for every language (a name is typed in latin
// letters): alphabetical, digits last. Portrait: eight a row; landscape: ten,
// the last six letters between shift and backspace, then the digits.
Place landscapeKey(int at) {
    if (at < 20) {
        return kLandscapeKeys.key(static_cast<float>(at % 10), at / 10);
    }
    if (at < 26) {
        return kLandscapeKeys.key(2.0f + static_cast<float>(at - 20), 2);
    }
    return kLandscapeKeys.key(static_cast<float>(at - 26), 3);
}

void addLetterKeys(UiBuilder& ui, GameObject& keys, Keyboard& keyboard) {
    const std::string order = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::string symbol(1, order[i]);
        const auto at = static_cast<int>(i);
        const Place portrait = kPortraitKeys.key(static_cast<float>(at % 8), at / 8);
        engine::Button& b = key(ui, keys, symbol, portrait, landscapeKey(at), SceneStyle::kKey);
        GameObject& label = ui.fill("Text", b.gameObject());
        auto& t = label.addComponent<engine::Text>();
        t.text = symbol;
        t.fontSize = 62.0f;
        t.bold = true;
        t.color = Keyboard::kNormalColor;
        b.onClick.subscribe(keyboard, &Keyboard::PrintSymbol, symbol);
        highlightWhileHeld(b, keyboard, t);
    }
}

// Shift and backspace: beside the digits 6-9 (portrait), flanking the last
// six letters (landscape); then a space bar and OK.
void addActionKeys(UiBuilder& ui, GameObject& keys, Keyboard& keyboard, KeyboardScreen& screen) {
    engine::Button& shift = key(ui, keys, "shift", kPortraitKeys.key(4, 4, 2),
                                kLandscapeKeys.key(0.05f, 2, 1.4f), SceneStyle::kKeyAction);
    GameObject& picture = ui.element("Picture", shift.gameObject(), {0.5f, 0.5f}, {72, 72});
    auto& arrow = picture.addComponent<engine::Image>();
    arrow.sprite = SceneStyle::kShiftIcon;
    arrow.color = Keyboard::kNormalColor;
    arrow.raycastTarget = false;
    shift.onClick.subscribe(keyboard, &Keyboard::ShiftPress);

    engine::Button& back = key(ui, keys, "backspace", kPortraitKeys.key(6, 4, 2),
                               kLandscapeKeys.key(8.55f, 2, 1.4f), SceneStyle::kKeyAction);
    engine::Text& backLabel =
        ui.fillLabel("Label", back.gameObject(), "key_backspace", 44.0f, Keyboard::kNormalColor, true);
    back.onPress.subscribe(keyboard, &Keyboard::BackspacePressUI, true);
    back.onRelease.subscribe(keyboard, &Keyboard::BackspacePressUI, false);
    highlightWhileHeld(back, keyboard, backLabel);

    engine::Button& space =
        key(ui, keys, "space", kPortraitKeys.key(0, 5, 5), kLandscapeKeys.key(1, 4, 6), SceneStyle::kKey);
    engine::Text& spaceLabel =
        ui.fillLabel("Label", space.gameObject(), "key_space", 44.0f, Keyboard::kNormalColor, true);
    space.onClick.subscribe(keyboard, &Keyboard::PrintSymbol, std::string(" "));
    highlightWhileHeld(space, keyboard, spaceLabel);

    engine::Button& ok =
        key(ui, keys, "ok", kPortraitKeys.key(5, 5, 3), kLandscapeKeys.key(7, 4, 3), SceneStyle::kKeyOk);
    ui.fillLabel("Label", ok.gameObject(), "ok", 52.0f, SceneStyle::kText, true);
    screen.okButton = ok;
}

} // namespace

KeyboardScreen KeyboardScreen::build(UiBuilder& ui, GameObject& overlay) {
    KeyboardScreen s;
    // Behind the keyboard, over the rest: a tap there puts the keyboard away.
    GameObject& shade = ui.fill("KeyboardShade", overlay);
    ui.shade(shade, SceneStyle::kShade.withAlpha(0.45f));
    s.shade = shade;
    shade.setActive(false);

    // Anchored at the bottom edge with its pivot at its centre: the keyboard
    // slides itself between half its height below the edge and on screen.
    GameObject& panel = ui.element("Keyboard", overlay, {0.5f, 0.0f}, kPortraitKeys.panel,
                                   {0.0f, -kPortraitKeys.panel.y * 0.5f});
    ui.card(panel, SceneStyle::kKeyboardPanel, 0.0f);
    auto& keyboard = panel.addComponent<Keyboard>();
    s.keyboard = keyboard;
    ui.place(panel, P::at({0.5f, 0.0f}, {0.5f, 0.5f}, {0, 0}, kPortraitKeys.panel),
             P::at({0.5f, 0.0f}, {0.5f, 0.5f}, {0, 0}, kLandscapeKeys.panel));

    // The typed name, above the keys.
    GameObject& field =
        ui.placed("NameField", panel, P::fromTop(0, 20, {kPortraitKeys.panel.x - 60, KeyGrid::kField}),
                  P::fromTop(0, 20, {kLandscapeKeys.panel.x - 60, KeyGrid::kField}));
    ui.card(field, SceneStyle::kField, 22.0f);
    auto& input = field.addComponent<engine::InputField>();
    input.characterLimit = static_cast<int>(Keyboard::kMaxCharacters);
    engine::Text& typed = ui.fillLabel("Text", field, "", 58.0f, SceneStyle::kFieldText, true);
    engine::Text& hint = ui.fillLabel("Placeholder", field, "enter_name", 52.0f, SceneStyle::kPlaceholder);
    input.textComponent = typed;
    input.placeholder = hint;
    keyboard.inputField = input;

    GameObject& keys = ui.placed("Keys", panel, P::fromBottom(0, 0, kPortraitKeys.keys),
                                 P::fromBottom(0, 0, kLandscapeKeys.keys));
    keyboard.keyboard = keys;
    addLetterKeys(ui, keys, keyboard);
    addActionKeys(ui, keys, keyboard, s);

    // Over the keys while the panel slides.
    GameObject& blocker = ui.fill("Blocker", panel);
    ui.shade(blocker, Color::clear);
    blocker.setActive(false);
    keyboard.blocker = blocker;
    panel.setActive(false);
    return s;
}

void KeyboardScreen::connect(NameEntry& names, MenuKeys& keys) const {
    okButton->onClick.subscribe(names, &NameEntry::Ok);
    shade->addComponent<engine::Button>().onClick.subscribe(keys, &MenuKeys::CloseKeyboard);
}

} // namespace glintway
