#pragma once

#include "app/SceneStyle.hpp"
#include "app/ScreenLayout.hpp"
#include "engine/Button.hpp"
#include "engine/Color.hpp"
#include "engine/GameObject.hpp"
#include "engine/Image.hpp"
#include "engine/Text.hpp"
#include "engine/World.hpp"
#include "ui/Button2D.hpp"
#include "ui/UiElement.hpp"

#include <glm/vec2.hpp>

#include <string>

namespace glintway {

// Makes the scene's user-interface elements the same way everywhere. Places
// are given as the element's centre in its parent's rectangle: `anchor` is the
// fraction of the parent (0..1 from the lower left), `offset` canvas units
// from there. Every text with a localisation id gets a Lang component.
// Elements placed through a ScreenLayout get a portrait and a landscape place.
class UiBuilder {
public:
    // The three button sprites: wide play buttons, medium answers, round icons.
    enum class ButtonShape { Large, Medium, Round };

    // Without localisation (the gameplay scene alone has no tables loaded)
    // texts take their English fallback and get no Lang.
    explicit UiBuilder(engine::World& world, bool localised = true, ScreenLayout* layout = nullptr)
        : world_(world), localised_(localised), layout_(layout) {}

    // A canvas of its own, drawn above those with a lower sort order.
    engine::GameObject& canvas(const std::string& name, int sortOrder);
    // A plain rectangle.
    engine::GameObject& element(const std::string& name, engine::GameObject& parent, glm::vec2 anchor,
                                glm::vec2 size, glm::vec2 offset = {0.0f, 0.0f});
    // A rectangle over the whole parent; with a colour it is a shade that
    // takes the pointer.
    engine::GameObject& fill(const std::string& name, engine::GameObject& parent);
    // The part of a full-screen panel that holds its controls: clear of the
    // screen's notch and rounded corners, and below the top edge's banner.
    engine::GameObject& area(const std::string& name, engine::GameObject& panel);
    // A plain rectangle with a place of its own on portrait and on landscape
    // screens (needs the layout).
    engine::GameObject& placed(const std::string& name, engine::GameObject& parent, const Place& portrait,
                               const Place& landscape);
    // Moves an element made by the other calls to these places.
    void place(engine::GameObject& element, const Place& portrait, const Place& landscape);
    engine::Image& shade(engine::GameObject& object, engine::Color colour);
    // A rounded card.
    engine::Image& card(engine::GameObject& object, engine::Color colour = SceneStyle::kCard,
                        float radius = 48.0f);

    // A label; `locID` empty keeps `text` as it is (numbers).
    engine::Text& label(const std::string& name, engine::GameObject& parent, glm::vec2 anchor, glm::vec2 size,
                        const std::string& locID, float fontSize, engine::Color colour, bool bold = false,
                        const std::string& english = "");
    // Fills the whole parent instead of a placed rectangle.
    engine::Text& fillLabel(const std::string& name, engine::GameObject& parent, const std::string& locID,
                            float fontSize, engine::Color colour, bool bold = false);

    // A menu button: the sprite face tinted `tint`, a label, a Button2D with
    // its pressed look while held, and a direction marker it slides along.
    // The button rests at its anchor (anchored position 0), so its slide in
    // and out runs straight along `slideDirection`.
    engine::Button& button(const std::string& name, engine::GameObject& parent, glm::vec2 anchor,
                           glm::vec2 size, const std::string& locID, engine::Color tint,
                           ButtonShape shape = ButtonShape::Large, glm::vec2 slideDirection = {0.0f, -1.0f},
                           float fontSize = 0.0f, const std::string& english = "");

    // A screen of the menu controller: over the whole canvas, faded by its
    // group, with a shade that keeps the pointer from what lies below, and
    // hidden until the controller shows it.
    // A button that fills a slot placed on portrait and landscape screens:
    // the slot moves with the screen's shape, the button slides in it.
    engine::Button& placedButton(const std::string& name, engine::GameObject& parent, const Place& portrait,
                                 const Place& landscape, const std::string& locID, engine::Color tint,
                                 ButtonShape shape = ButtonShape::Medium,
                                 glm::vec2 slideDirection = {0.0f, -1.0f}, float fontSize = 0.0f,
                                 const std::string& english = "");

    UiElement& screen(const std::string& name, engine::GameObject& canvas);
    // A card that slides with its screen (a UiElement with a marker).
    engine::GameObject& slidingCard(const std::string& name, UiElement& screen, glm::vec2 anchor,
                                    glm::vec2 size, glm::vec2 slideDirection = {0.0f, -1.0f});

    [[nodiscard]] engine::World& world() { return world_; }
    [[nodiscard]] ScreenLayout* layout() { return layout_; }

private:
    // Puts the text of `locID` (or the fallback) on `text`'s object.
    void localise(engine::Text& text, const std::string& locID, const std::string& english);

    engine::World& world_;
    bool localised_;
    ScreenLayout* layout_;
};

} // namespace glintway
