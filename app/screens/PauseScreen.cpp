/*
 * Builds the run's pause button and the overlay shown while paused, and wires both to the
 * PauseController. Unlike the menu's screens it has no separate connect step: build subscribes the
 * clicks and also hands the controller the objects it works on. The button's slot and the overlay
 * both start inactive.
 */
#include "app/screens/PauseScreen.hpp"

#include "app/SceneStyle.hpp"
#include "engine/Image.hpp"
#include "engine/Text.hpp"

namespace glintway {

PauseScreen PauseScreen::build(UiBuilder& ui, engine::GameObject& hud, PauseController& pause,
                               const engine::Ref<SoundToggle>& sound) {
    using engine::GameObject;
    using P = Place;
    using Shape = UiBuilder::ButtonShape;
    PauseScreen s;
    // A thumb-sized round button in the run's top left corner.
    const Place corner = P::topLeft({24, 24}, {150, 150});
    engine::Button& button =
        ui.placedButton("PauseButton", hud, corner, corner, "", SceneStyle::kNeutral.withAlpha(0.85f),
                        Shape::Round, {-1.0f, 0.0f});
    GameObject& icon = ui.element("Icon", button.gameObject(), {0.5f, 0.5f}, {70, 70});
    auto& bars = icon.addComponent<engine::Image>();
    bars.sprite = SceneStyle::kPauseIcon;
    // Lets a tap on the bars through to the round button beneath them.
    bars.raycastTarget = false;
    button.onClick.subscribe(pause, &PauseController::Pause);
    s.pauseButton = button;
    // The controller gets the button's parent, while the returned PauseScreen keeps the button
    // itself. Hiding the parent hides the button with it, so don't swap one for the other.
    pause.pauseButton = button.gameObject().parent(); // the slot
    pause.pauseButton->setActive(false);

    GameObject& canvas = ui.canvas("PauseCanvas", 20);
    GameObject& overlay = ui.fill("PauseOverlay", canvas);
    ui.shade(overlay, SceneStyle::kShade);
    // A tap beside the buttons goes on too.
    auto& resume = overlay.addComponent<engine::Button>();
    GameObject& area = ui.area("PauseArea", overlay);
    engine::Text& title = ui.label("Title", area, {0.5f, 0.5f}, {1000, 180}, "paused",
                                   SceneStyle::kTitleSize * 0.8f, SceneStyle::kText, true);
    // Landscape: lower, clear of the run's score above it.
    ui.place(title.gameObject(), P::centre({0, 250}, {1000, 180}), P::centre({0, 155}, {1000, 180}));
    engine::Text& hint = ui.label("Hint", area, {0.5f, 0.5f}, {1000, 90}, "tap_to_resume",
                                  SceneStyle::kBodySize, SceneStyle::kSoftText);
    ui.place(hint.gameObject(), P::centre({0, 125}, {1000, 90}), P::centre({0, 45}, {1000, 90}));
    s.resumeButton = ui.placedButton("ResumeButton", area, P::centre({0, -60}, {600, 150}),
                                     P::centre({0, -95}, {600, 150}), "resume", SceneStyle::kConfirm,
                                     Shape::Large, {0.0f, -1.0f}, 56.0f);
    // Measured from centres, Resume's lower edge in landscape is at -95 - 75 = -170. The menu
    // button at -245 stays clear of it while the tap target is under 150 high.
    const glm::vec2 leave{420, SceneStyle::kTapTarget};
    s.menuButton =
        ui.placedButton("PauseMenuButton", area, P::centre({0, -245}, leave), P::centre({0, -245}, leave),
                        "menu", SceneStyle::kCancel, Shape::Medium, {0.0f, -1.0f}, 48.0f);
    overlay.setActive(false);
    pause.overlay = overlay;
    pause.sound = sound;
    // The full-size button behind and the visible Resume button call the same method; only the
    // visible one is kept in the result.
    resume.onClick.subscribe(pause, &PauseController::Resume);
    s.resumeButton->onClick.subscribe(pause, &PauseController::Resume);
    s.menuButton->onClick.subscribe(pause, &PauseController::Menu);
    s.overlay = overlay;
    return s;
}

} // namespace glintway
