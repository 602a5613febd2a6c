/*
 * Builds what the player sees around a watched run: two lines in the HUD for while it plays, and a
 * panel on the canvas for when it has ended. The two live under different parents and both start
 * hidden, so each has to be activated separately. The positioned parts get a portrait and a
 * landscape place, and the result carries references for filling in the texts. No button is
 * subscribed here, so the holder of the result has to do that.
 */
#include "app/screens/WatchScreen.hpp"

#include "app/SceneStyle.hpp"
#include "app/Texts.hpp"
#include "app/screens/ScreenParts.hpp"
#include "engine/Outline.hpp"

namespace glintway {

WatchScreen WatchScreen::build(UiBuilder& ui, engine::GameObject& canvas, engine::GameObject& hud) {
    using engine::GameObject;
    using P = Place;
    using Shape = UiBuilder::ButtonShape;
    WatchScreen s;

    // Under the score, across the top: the runner's name, score and board,
    // and below it how to leave.
    const Place line = P::fromTop(0, 230, {1000, 70});
    const Place lineWide = P::fromTop(0, 232, {1300, 64});
    engine::Text& watching =
        ui.label("WatchLine", hud, {0.5f, 1.0f}, line.size, "", 46.0f, SceneStyle::kAccent, true);
    ui.place(watching.gameObject(), line, lineWide);
    // A long name with score and board may shrink to fit the line, but not below the least text
    // size.
    watching.bestFit = true;
    watching.minFontSize = SceneStyle::kLeastTextSize;
    watching.gameObject().addComponent<engine::Outline>().effectColor = SceneStyle::kTitleGlow;
    const glm::vec2 leaveSize{1000, SceneStyle::kOneLine};
    engine::Text& leave =
        ui.label("LeaveHint", hud, {0.5f, 1.0f}, leaveSize, "watch_leave", SceneStyle::kLeastTextSize,
                 SceneStyle::kSoftText, false, "Tap or press Esc to leave");
    // The line above starts at 230 and is 70 tall, so the hint at 300 begins where it ends. In
    // landscape 232 + 64 = 296 leaves 4 units between them.
    ui.place(leave.gameObject(), P::fromTop(0, 300, leaveSize),
             P::fromTop(0, 300, {1300, SceneStyle::kOneLine}));
    leave.gameObject().addComponent<engine::Outline>().effectColor = SceneStyle::kTitleGlow;
    watching.gameObject().setActive(false);
    leave.gameObject().setActive(false);
    s.watchLine = watching;
    s.leaveHint = leave;

    GameObject& panel = ui.fill("WatchPanel", canvas);
    // The shade is faint, so the run's picture stays visible behind the panel, and it is no target
    // for pointer hits.
    ui.shade(panel, SceneStyle::kShade.withAlpha(0.35f)).raycastTarget = false;
    GameObject& area = ui.area("WatchArea", panel);
    // In portrait the card spans 540 to -40 around the centre and the buttons follow below it. In
    // landscape it moves to the left half, from -900 to -40, and the buttons, which start at 90,
    // take the right.
    GameObject& card =
        ui.placed("WatchCard", area, P::centre({0, 250}, {860, 580}), P::centre({-470, 0}, {860, 580}));
    ui.card(card).raycastTarget = false;
    s.nameText = ui.label("WatchName", card, {0.5f, 0.84f}, {780, 120}, "", 84.0f, SceneStyle::kText, true);
    s.nameText->bestFit = true;
    s.nameText->minFontSize = SceneStyle::kLeastTextSize;
    s.boardText = ui.label("WatchBoard", card, {0.5f, 0.65f}, {780, 70}, "", SceneStyle::kBodySize,
                           SceneStyle::kSoftText);
    s.boardText->bestFit = true;
    ui.label("WatchScoreLabel", card, {0.5f, 0.47f}, {600, 70}, "score", SceneStyle::kBodySize,
             SceneStyle::kSoftText, false, "Score");
    s.scoreText =
        ui.label("WatchScore", card, {0.5f, 0.25f}, {600, 150}, "", 130.0f, SceneStyle::kText, true);
    // Watch again is the tallest button. In portrait it ends at -190 - 85 = -275, and Back starts
    // at -370 + 65 = -305, a gap of 30; the same gap separates Back from Share, and landscape
    // keeps both.
    s.againButton = ui.placedButton("WatchAgainButton", area, P::centre({0, -190}, {780, 170}),
                                    P::centre({480, 150}, {780, 170}), "watch_again", SceneStyle::kReplay,
                                    Shape::Large, {0.0f, -1.0f}, 0.0f, "Watch again");
    s.backButton = ui.placedButton("WatchBackButton", area, P::centre({0, -370}, {620, 130}),
                                   P::centre({480, -30}, {620, 130}), "", SceneStyle::kCancel, Shape::Medium,
                                   {0.0f, -1.0f}, 46.0f);
    // Where it goes back to is said when a watch starts.
    ScreenParts::labelOf(*s.backButton)->text = Texts::get("back_to_scores");
    s.shareButton = ui.placedButton("ShareRunButton", area, P::centre({0, -530}, {620, 130}),
                                    P::centre({480, -190}, {620, 130}), "share_run", SceneStyle::kNeutral,
                                    Shape::Medium, {0.0f, -1.0f}, 46.0f, "Share this run");
    // Hidden last, once its children are built; activating the panel brings up the card and the
    // buttons together.
    panel.setActive(false);
    s.panel = panel;
    return s;
}

} // namespace glintway
