/*
 * Builds the send dialog: a shaded window over the canvas, with a panel that holds one message and
 * three groups of buttons laid over each other. Which group is active decides what the player can
 * answer, so the groups are meant to be shown one at a time. connect sends Yes to the flow's
 * Confirm and the other three buttons to its Close.
 */
#include "app/screens/UploadScreen.hpp"

#include "app/SceneStyle.hpp"
#include "app/screens/ScreenParts.hpp"
#include "engine/Outline.hpp"
#include "engine/Text.hpp"
#include "engine/Transform.hpp"

namespace glintway {

UploadScreen UploadScreen::build(UiBuilder& ui, engine::GameObject& overlay) {
    using engine::Color;
    using engine::GameObject;
    using Shape = UiBuilder::ButtonShape;
    const auto on = &ScreenParts::on;
    UploadScreen s;
    GameObject& window = ui.fill("UploadWindow", overlay);
    ui.shade(window, SceneStyle::kShade);
    auto& uploadWindow = window.addComponent<UploadWindow>();
    constexpr glm::vec2 kPanel{940, 560};
    GameObject& panel = ui.element("Panel", window, {0.5f, 0.5f}, kPanel, ScreenParts::kBelowBanner);
    ui.card(panel, Color::fromBytes(48, 56, 96), 44.0f);
    auto& edge = panel.addComponent<engine::Outline>();
    edge.effectColor = SceneStyle::kCardEdge;
    edge.effectDistance = {3.0f, 3.0f};
    // The panel starts at scale zero, so activating the window is not enough to make it visible:
    // its scale has to be raised too.
    panel.transform().setLocalScale({0.0f, 0.0f, 0.0f});
    engine::Text& message = ui.label("Message", panel, on(kPanel, 0, 105), {860, 250}, "",
                                     SceneStyle::kBodySize, SceneStyle::kText, true);
    message.minFontSize = SceneStyle::kLeastTextSize;
    // Each group fills the panel, so anchors worked out from kPanel land where they would on the
    // panel itself. The groups follow the message in the order Done, Later, Ask.
    GameObject& done = ui.fill("Done", panel);
    s.okButton = ui.button("OkButton", done, on(kPanel, 0, -180), {360, SceneStyle::kTapTarget}, "ok",
                           SceneStyle::kConfirm, Shape::Medium, {0.0f, -1.0f}, 48.0f);
    done.setActive(false);
    GameObject& later = ui.fill("Later", panel);
    s.closeButton = ui.button("CloseButton", later, on(kPanel, 0, -180), {360, SceneStyle::kTapTarget}, "ok",
                              SceneStyle::kCancel, Shape::Medium, {0.0f, -1.0f}, 48.0f);
    later.setActive(false);
    GameObject& ask = ui.fill("Ask", panel);
    // At 200 units either side of the centre and 360 wide, the two answers leave a gap of 40
    // between them. They share the height of the single OK buttons, which would overlap them if
    // two groups were active.
    s.yesButton = ui.button("YesButton", ask, on(kPanel, -200, -180), {360, SceneStyle::kTapTarget},
                            "send_score", SceneStyle::kConfirm, Shape::Medium, {-1.0f, 0.0f}, 44.0f);
    s.noButton = ui.button("NoButton", ask, on(kPanel, 200, -180), {360, SceneStyle::kTapTarget}, "no",
                           SceneStyle::kCancel, Shape::Medium, {1.0f, 0.0f}, 44.0f);
    // Hides the whole dialog, including Ask, whose own active state is left untouched, unlike that
    // of Done and Later.
    window.setActive(false);
    s.window = uploadWindow;
    return s;
}

void UploadScreen::connect(UploadFlow& upload) const {
    yesButton->onClick.subscribe(upload, &UploadFlow::Confirm);
    noButton->onClick.subscribe(upload, &UploadFlow::Close);
    okButton->onClick.subscribe(upload, &UploadFlow::Close);
    closeButton->onClick.subscribe(upload, &UploadFlow::Close);
}

} // namespace glintway
