#include "app/GlintwayScene.hpp"

#include "app/ColorSymbol.hpp"
#include "app/GateSparks.hpp"
#include "app/SceneStyle.hpp"
#include "app/ScoreScreenView.hpp"
#include "app/UiBuilder.hpp"
#include "engine/CanvasGroup.hpp"
#include "engine/Image.hpp"
#include "engine/InputField.hpp"
#include "engine/Outline.hpp"
#include "engine/RectTransform.hpp"
#include "engine/TextMesh.hpp"
#include "game/gemHover.hpp"
#include "game/gemRotate.hpp"
#include "game/gemScript.hpp"
#include "localisation/GTXTStorageLoc.hpp"
#include "localisation/Lang.hpp"
#include "services/GameSettings.hpp"
#include "services/OvGlobals.hpp"
#include "services/Sys.hpp"
#include "ui/MoreGameIcon.hpp"
#include "ui/RateGameIcon.hpp"
#include "ui/UploadWindow.hpp"

#include <array>
#include <string>

namespace glintway {

namespace {

using engine::Color;
using engine::GameObject;
using engine::World;
using Shape = UiBuilder::ButtonShape;

glm::vec2 at(float x, float y) {
    return {x / 1080.0f, y / 1920.0f};
}

// Object names of the run's labels and the texts they show.
struct Localised {
    const char* object;
    const char* locID;
};

// --- Colour-blind symbols --------------------------------------------------------

void addSymbol(World& world, GameObject& parent, glm::vec3 position, float size) {
    GameObject& symbol = world.createObject("ColorSymbol", &parent);
    symbol.transform().setLocalPosition(position);
    auto& mesh = symbol.addComponent<engine::TextMesh>();
    mesh.color = Color::white;
    symbol.addComponent<ColorSymbol>().size = size;
}

// --- Main menu ---------------------------------------------------------------------

engine::GameObject& badge(UiBuilder& ui, engine::Button& button, const char* sprite) {
    GameObject& b = ui.element("Badge", button.gameObject(), {1.0f, 1.0f}, {72, 72}, {-14, -10});
    auto& image = b.addComponent<engine::Image>();
    image.sprite = sprite;
    image.raycastTarget = false;
    return b;
}

// --- Name keyboard -------------------------------------------------------------------

// A key of the name keyboard. Letter and digit keys carry a child "Text" that
// the shift key re-cases; the others a "Label" it leaves alone.
engine::Button& key(UiBuilder& ui, GameObject& keys, const std::string& name, glm::vec2 centre, glm::vec2 size,
                    Color face) {
    GameObject& k = ui.element(name, keys, {0.0f, 0.0f}, size, centre);
    ui.card(k, face, 18.0f);
    return k.addComponent<engine::Button>();
}

void buildKeyboard(UiBuilder& ui, GameObject& canvas, GlintwayScene& scene) {
    constexpr float kWidth = 1080.0f;
    constexpr float kHeight = 820.0f;
    GameObject& panel = ui.element("Keyboard", canvas, {0.5f, 0.0f}, {kWidth, kHeight}, {0.0f, -kHeight * 0.5f});
    ui.card(panel, SceneStyle::kKeyboardPanel, 0.0f);
    auto& keyboard = panel.addComponent<Keyboard>();
    scene.keyboard = keyboard;

    // The typed name, above the keys.
    GameObject& field = ui.element("NameField", panel, {0.5f, 1.0f}, {1020, 110}, {0.0f, -75.0f});
    ui.card(field, SceneStyle::kField, 22.0f);
    auto& input = field.addComponent<engine::InputField>();
    input.characterLimit = static_cast<int>(Keyboard::kMaxCharacters);
    engine::Text& typed = ui.fillLabel("Text", field, "", 56.0f, SceneStyle::kFieldText, true);
    engine::Text& hint = ui.fillLabel("Placeholder", field, "enter_name", 50.0f, SceneStyle::kPlaceholder);
    input.textComponent = typed;
    input.placeholder = hint;
    keyboard.inputField = input;

    // Keys on a grid of 10 columns; rows from the top.
    GameObject& keys = ui.element("Keys", panel, {0.0f, 0.0f}, {kWidth, kHeight}, {kWidth * 0.5f, kHeight * 0.5f});
    keyboard.keyboard = keys;
    constexpr float kPitch = 104.0f;
    constexpr float kKey = 94.0f;
    constexpr float kRowPitch = 118.0f;
    const float left = (kWidth - 10.0f * kPitch) * 0.5f + kPitch * 0.5f;
    const float top = kHeight - 190.0f;
    auto letterKey = [&](const std::string& symbol, float column, int row) {
        const glm::vec2 centre{left + column * kPitch, top - static_cast<float>(row) * kRowPitch};
        engine::Button& b = key(ui, keys, symbol, centre, {kKey, 104.0f}, SceneStyle::kKey);
        GameObject& label = ui.fill("Text", b.gameObject());
        auto& t = label.addComponent<engine::Text>();
        t.text = symbol;
        t.fontSize = 58.0f;
        t.bold = true;
        t.color = Keyboard::kNormalColor;
        b.onClick.subscribe(keyboard, &Keyboard::PrintSymbol, symbol);
        b.onPress.subscribe(keyboard, &Keyboard::CharColorPressed, engine::Ref<engine::Text>(t));
        b.onRelease.subscribe(keyboard, &Keyboard::CharColorNormal, engine::Ref<engine::Text>(t));
    };
    const std::array<std::string, 4> rows = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const std::array<float, 4> indent = {0.0f, 0.0f, 0.5f, 1.5f};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            letterKey(std::string(1, rows[r][c]), indent[r] + static_cast<float>(c), static_cast<int>(r));
        }
    }
    // Shift and backspace flank the last letter row.
    const float row3 = top - 3.0f * kRowPitch;
    engine::Button& shift = key(ui, keys, "shift", {left + 0.25f * kPitch, row3}, {kPitch * 1.4f, 104.0f},
                                SceneStyle::kKeyAction);
    GameObject& picture = ui.element("Picture", shift.gameObject(), {0.5f, 0.5f}, {64, 64});
    auto& arrow = picture.addComponent<engine::Image>();
    arrow.sprite = SceneStyle::kShiftIcon;
    arrow.color = Keyboard::kNormalColor;
    arrow.raycastTarget = false;
    shift.onClick.subscribe(keyboard, &Keyboard::ShiftPress);

    engine::Button& back = key(ui, keys, "backspace", {left + 8.75f * kPitch, row3}, {kPitch * 1.4f, 104.0f},
                               SceneStyle::kKeyAction);
    engine::Text& backLabel = ui.fillLabel("Label", back.gameObject(), "key_backspace", 40.0f,
                                           Keyboard::kNormalColor, true);
    back.onPress.subscribe(keyboard, &Keyboard::BackspacePressUI, true);
    back.onRelease.subscribe(keyboard, &Keyboard::BackspacePressUI, false);
    back.onPress.subscribe(keyboard, &Keyboard::CharColorPressed, engine::Ref<engine::Text>(backLabel));
    back.onRelease.subscribe(keyboard, &Keyboard::CharColorNormal, engine::Ref<engine::Text>(backLabel));

    // Bottom row: a space bar and OK.
    const float row4 = top - 4.0f * kRowPitch;
    engine::Button& space =
        key(ui, keys, "space", {left + 3.5f * kPitch, row4}, {kPitch * 6.0f, 104.0f}, SceneStyle::kKey);
    engine::Text& spaceLabel = ui.fillLabel("Label", space.gameObject(), "key_space", 40.0f,
                                            Keyboard::kNormalColor, true);
    space.onClick.subscribe(keyboard, &Keyboard::PrintSymbol, std::string(" "));
    space.onPress.subscribe(keyboard, &Keyboard::CharColorPressed, engine::Ref<engine::Text>(spaceLabel));
    space.onRelease.subscribe(keyboard, &Keyboard::CharColorNormal, engine::Ref<engine::Text>(spaceLabel));

    engine::Button& ok =
        key(ui, keys, "ok", {left + 8.0f * kPitch, row4}, {kPitch * 3.0f, 104.0f}, SceneStyle::kKeyOk);
    ui.fillLabel("Label", ok.gameObject(), "ok", 48.0f, SceneStyle::kText, true);
    scene.keyboardOkButton = ok;

    // Over the keys while the panel slides.
    GameObject& blocker = ui.fill("Blocker", panel);
    ui.shade(blocker, Color::clear);
    blocker.setActive(false);
    keyboard.blocker = blocker;
    panel.setActive(false);
}

void unboldHeadings(GameObject& object) {
    // Only localised texts: the numbers keep their weight.
    auto* text = object.getComponent<engine::Text>();
    if (text != nullptr && text->fontSize >= 70.0f && object.getComponent<Lang>() != nullptr) {
        text->bold = false;
    }
    for (std::size_t i = 0; i < object.childCount(); ++i) {
        unboldHeadings(object.child(i));
    }
}

} // namespace

GlintwayScene GlintwayScene::build(World& world, const Options& options) {
    GlintwayScene scene;
    const GameSettings& settings = GameSettings::current();

    // The menu object first: its controller loads the texts that every label
    // fetches on its first frame; the profile is checked before anything shows it.
    GameObject& menuObject = world.createObject("Menu");
    menuObject.addComponent<OvGlobals>();
    Menu2D& menu = menuObject.addComponent<Menu2D>();
    scene.menu = menu;
    // A tampered profile is reset here, before the menu reads it.
    (void)Sys::Load();

    // Before the run's objects: while paused, the pause controller's frame
    // comes first and keeps that frame's input from the run.
    PauseController& pause = world.createObject("Pause").addComponent<PauseController>();

    scene.core = GameplayScene::build(world, true);
    GameplayScene& core = scene.core;
    GameManager& game = *core.gameManager;
    UiBuilder ui(world);

    // --- Services ---------------------------------------------------------------------
    GameObject& services = world.createObject("Services");
    scene.capScreen = services.addComponent<CapScreen>();
    auto& analytics = services.addComponent<TalkingDataScript>();
    analytics.productId = settings.analyticsProductId;
    scene.analytics = analytics;
    if (options.ads) {
        scene.ads = world.createObject("Ads").addComponent<AdmobScript>();
    }

    // The gem counter of the run carries the gem markers.
    if (engine::Text* gems = core.gemsText.get()) {
        gems->gameObject().addComponent<gemScript>();
        gems->gameObject().addComponent<gemHover>();
        gems->gameObject().addComponent<gemRotate>();
    }

    // --- Colour-blind symbols on the gate tiles and the avatar -------------------------
    if (GameObject* straight = core.wallObject.get()) {
        addSymbol(world, *straight, {0.0f, GameManager::kPlayerHeight, 0.0f}, 0.46f);
    }
    if (GameObject* avatar = core.player.get()) {
        addSymbol(world, *avatar, {0.0f, 0.0f, 0.0f}, 0.34f);
    }

    // --- Main menu: the rest of its buttons ---------------------------------------------
    GameObject& main = *core.menuPanel;
    scene.scoresButton = ui.button("ScoresButton", main, at(200, 440), {320, 116}, "scores", SceneStyle::kNeutral,
                                   Shape::Medium, {-1.0f, 0.0f});
    scene.rateButton = ui.button("RateButton", main, at(540, 440), {320, 116}, "rate", SceneStyle::kNeutral,
                                 Shape::Medium, {0.0f, -1.0f});
    scene.moreButton = ui.button("MoreGamesButton", main, at(880, 440), {320, 116}, "more_games",
                                 SceneStyle::kNeutral, Shape::Medium, {1.0f, 0.0f});
    GameObject& rateBadge = badge(ui, *scene.rateButton, SceneStyle::kBadgeRate);
    rateBadge.addComponent<RateGameIcon>();
    scene.rateBadge = rateBadge;
    GameObject& moreBadge = badge(ui, *scene.moreButton, SceneStyle::kBadgeMore);
    moreBadge.addComponent<MoreGameIcon>();
    scene.moreBadge = moreBadge;

    ui.label("ShareTitle", main, at(540, 334), {900, 56}, "share_title", 38.0f, SceneStyle::kSoftText);
    scene.facebookButton = ui.button("FacebookButton", main, at(200, 262), {320, 100}, "facebook",
                                     SceneStyle::kFacebook, Shape::Medium, {-1.0f, 0.0f});
    scene.twitterButton = ui.button("TwitterButton", main, at(540, 262), {320, 100}, "twitter",
                                    SceneStyle::kTwitter, Shape::Medium, {0.0f, -1.0f});
    scene.vkButton =
        ui.button("VkButton", main, at(880, 262), {320, 100}, "vk", SceneStyle::kVk, Shape::Medium, {1.0f, 0.0f});

    scene.soundButton = ui.button("SoundButton", main, at(280, 110), {470, 100}, "", SceneStyle::kCancel,
                                  Shape::Medium, {-1.0f, 0.0f}, 40.0f);
    scene.colorBlindButton = ui.button("ColorBlindButton", main, at(800, 110), {470, 100}, "", SceneStyle::kCancel,
                                       Shape::Medium, {1.0f, 0.0f}, 40.0f);
    scene.quitButton = ui.button("QuitButton", main, at(118, 1724), {196, 86}, "quit", SceneStyle::kCancel,
                                 Shape::Medium, {-1.0f, 0.0f}, 38.0f);

    GameObject& settingsObject = world.createObject("Settings");
    auto& sound = settingsObject.addComponent<SoundToggle>();
    sound.label = scene.soundButton->gameObject().findChild("Label")->getComponent<engine::Text>();
    scene.sound = sound;
    auto& aid = settingsObject.addComponent<ColorBlindAid>();
    aid.label = scene.colorBlindButton->gameObject().findChild("Label")->getComponent<engine::Text>();
    scene.colorBlindAid = aid;
    scene.soundButton->onClick.subscribe(sound, &SoundToggle::Toggle);
    scene.colorBlindButton->onClick.subscribe(aid, &ColorBlindAid::Toggle);

    // --- Screens of the menu controller, above the run's canvas ---------------------------
    GameObject& overlay = ui.canvas("MenuCanvas", 10);

    // Score screen: name, best score, send.
    UiElement& scoreScreen = ui.screen("ScoreScreen", overlay);
    GameObject& scoreCard = ui.slidingCard("Card", scoreScreen, at(540, 1290), {940, 900}, {0.0f, 1.0f});
    ui.label("Title", scoreCard, {0.5f, 0.89f}, {860, 110}, "scores", SceneStyle::kHeadingSize,
             SceneStyle::kText, true);
    ui.label("NameLabel", scoreCard, {0.5f, 0.76f}, {860, 60}, "your_name", SceneStyle::kBodySize,
             SceneStyle::kSoftText);
    scene.nameButton = ui.button("NameButton", scoreCard, {0.5f, 0.65f}, {640, 116}, "", SceneStyle::kNeutral,
                                 Shape::Medium, {0.0f, 1.0f}, 54.0f);
    scene.scoreNameText = scene.nameButton->gameObject().findChild("Label")->getComponent<engine::Text>();
    ui.label("BestLabel", scoreCard, {0.5f, 0.52f}, {860, 60}, "best", SceneStyle::kBodySize,
             SceneStyle::kSoftText);
    scene.scoreBestText = ui.label("BestText", scoreCard, {0.5f, 0.42f}, {600, 120}, "", SceneStyle::kNumberSize,
                                   SceneStyle::kText, true, "0");
    scene.sendButton = ui.button("SendButton", scoreCard, {0.5f, 0.27f}, {640, 116}, "send_score",
                                 SceneStyle::kConfirm, Shape::Medium, {0.0f, 1.0f}, 48.0f);
    scene.sendButton->interactable = false; // until there is a better score to send
    engine::Text& sentHint = ui.label("SentHint", scoreCard, {0.5f, 0.175f}, {860, 56}, "send_again_hint", 36.0f,
                                      SceneStyle::kSoftText);
    scene.scoreBackButton = ui.button("BackButton", scoreCard, {0.5f, 0.075f}, {400, 100}, "back",
                                      SceneStyle::kCancel, Shape::Medium, {0.0f, 1.0f}, 44.0f);
    auto& view = scoreScreen.gameObject().addComponent<ScoreScreenView>();
    view.nameText = scene.scoreNameText;
    view.bestText = scene.scoreBestText;
    view.sendButton = scene.sendButton;
    view.sentHint = &sentHint.gameObject();
    scene.scoreScreen = scoreScreen;

    // Quit confirmation.
    UiElement& quitScreen = ui.screen("QuitScreen", overlay);
    GameObject& quitCard = ui.slidingCard("Card", quitScreen, at(540, 1000), {860, 480});
    ui.label("Title", quitCard, {0.5f, 0.7f}, {780, 160}, "quit_title", SceneStyle::kHeadingSize, SceneStyle::kText,
             true);
    scene.quitYesButton = ui.button("YesButton", quitCard, {0.27f, 0.26f}, {330, 116}, "yes",
                                    SceneStyle::kPlayColour, Shape::Medium, {-1.0f, 0.0f}, 50.0f);
    scene.quitNoButton = ui.button("NoButton", quitCard, {0.73f, 0.26f}, {330, 116}, "no", SceneStyle::kNeutral,
                                   Shape::Medium, {1.0f, 0.0f}, 50.0f);
    scene.quitScreen = quitScreen;

    // Rate prompt: three answers, each also closes it.
    UiElement& rateScreen = ui.screen("RateScreen", overlay);
    GameObject& rateCard = ui.slidingCard("Card", rateScreen, at(540, 1000), {900, 860});
    ui.label("Title", rateCard, {0.5f, 0.88f}, {820, 110}, "rate_title", SceneStyle::kHeadingSize,
             SceneStyle::kText, true);
    engine::Text& rateText = ui.label("Text", rateCard, {0.5f, 0.67f}, {800, 220}, "rate_text",
                                      SceneStyle::kBodySize, SceneStyle::kSoftText);
    rateText.minFontSize = 30.0f;
    scene.rateNowButton = ui.button("RateNowButton", rateCard, {0.5f, 0.43f}, {620, 116}, "rate_now",
                                    SceneStyle::kAccent.withAlpha(1.0f), Shape::Medium, {0.0f, -1.0f}, 50.0f);
    scene.rateNowButton->gameObject().findChild("Label")->getComponent<engine::Text>()->color =
        Color::fromBytes(60, 44, 10);
    scene.rateLaterButton = ui.button("RateLaterButton", rateCard, {0.5f, 0.27f}, {620, 110}, "rate_later",
                                      SceneStyle::kNeutral, Shape::Medium, {0.0f, -1.0f}, 46.0f);
    scene.rateNeverButton = ui.button("RateNeverButton", rateCard, {0.5f, 0.11f}, {620, 110}, "rate_never",
                                      SceneStyle::kCancel, Shape::Medium, {0.0f, -1.0f}, 46.0f);
    scene.rateScreen = rateScreen;

    // More games.
    UiElement& moreScreen = ui.screen("MoreGamesScreen", overlay);
    GameObject& moreCard = ui.slidingCard("Card", moreScreen, at(540, 1000), {900, 640});
    ui.label("Title", moreCard, {0.5f, 0.84f}, {820, 110}, "more_games", SceneStyle::kHeadingSize,
             SceneStyle::kText, true);
    ui.label("Text", moreCard, {0.5f, 0.62f}, {800, 150}, "more_games_text", SceneStyle::kBodySize,
             SceneStyle::kSoftText);
    scene.openStoreButton = ui.button("OpenStoreButton", moreCard, {0.5f, 0.37f}, {640, 116}, "open_store",
                                      SceneStyle::kConfirm, Shape::Medium, {0.0f, -1.0f}, 48.0f);
    scene.moreBackButton = ui.button("BackButton", moreCard, {0.5f, 0.15f}, {400, 100}, "back",
                                     SceneStyle::kCancel, Shape::Medium, {0.0f, -1.0f}, 44.0f);
    scene.moreScreen = moreScreen;

    // The send dialog: its first child is the panel that scales in; the panel
    // holds the message, the question's answers and the closing OK.
    GameObject& window = ui.fill("UploadWindow", overlay);
    ui.shade(window, SceneStyle::kShade);
    auto& uploadWindow = window.addComponent<UploadWindow>();
    GameObject& panel = ui.element("Panel", window, at(540, 1120), {840, 440});
    ui.card(panel, engine::Color::fromBytes(48, 56, 96), 44.0f);
    auto& panelEdge = panel.addComponent<engine::Outline>();
    panelEdge.effectColor = SceneStyle::kCardEdge;
    panelEdge.effectDistance = {3.0f, 3.0f};
    panel.transform().setLocalScale({0.0f, 0.0f, 0.0f});
    engine::Text& message =
        ui.label("Message", panel, {0.5f, 0.68f}, {760, 160}, "", SceneStyle::kBodySize, SceneStyle::kText, true);
    message.minFontSize = 28.0f;
    GameObject& ask = ui.fill("Ask", panel);
    scene.uploadYesButton = ui.button("YesButton", ask, {0.28f, 0.24f}, {320, 112}, "send_score",
                                      SceneStyle::kConfirm, Shape::Medium, {-1.0f, 0.0f}, 44.0f);
    scene.uploadNoButton = ui.button("NoButton", ask, {0.72f, 0.24f}, {320, 112}, "no", SceneStyle::kCancel,
                                     Shape::Medium, {1.0f, 0.0f}, 44.0f);
    GameObject& done = ui.fill("Done", panel);
    scene.uploadOkButton = ui.button("OkButton", done, {0.5f, 0.24f}, {360, 112}, "ok", SceneStyle::kConfirm,
                                     Shape::Medium, {0.0f, -1.0f}, 48.0f);
    done.setActive(false);
    window.setActive(false);

    buildKeyboard(ui, overlay, scene);

    // Wiring of the menu controller.
    menu.m_Score = scoreScreen;
    menu.m_Quit = quitScreen;
    menu.m_RateGame = rateScreen;
    menu.m_MoreGame = moreScreen;
    menu.keyboard = scene.keyboard;
    menu.uploadWindow = uploadWindow;
    menu.btnSend = scene.sendButton;

    GameObject& flows = world.createObject("MenuFlows");
    auto& upload = flows.addComponent<UploadFlow>();
    upload.menu = menu;
    scene.upload = upload;
    auto& names = flows.addComponent<NameEntry>();
    names.keyboard = scene.keyboard;
    names.capScreen = engine::Ref<engine::Component>(scene.capScreen.get());
    scene.nameEntry = names;
    auto& keys = flows.addComponent<MenuKeys>();
    keys.menu = menu;
    keys.keyboard = scene.keyboard;
    keys.upload = upload;
    keys.playButton = core.playColorButton;
    keys.replayButton = core.replayButton;
    keys.quitYesButton = scene.quitYesButton;
    scene.menuKeys = keys;
    sound.typingPanel = &scene.keyboard->gameObject();
    flows.addComponent<GateSparks>();
    auto& results = flows.addComponent<RunResults>();
    results.newBestText = core.newBestText;
    scene.runResults = results;

    // Buttons of the menu.
    scene.scoresButton->onClick.subscribe(menu, &Menu2D::ShowScore);
    scene.rateButton->onClick.subscribe(menu, &Menu2D::ShowRateMenu);
    scene.moreButton->onClick.subscribe(menu, &Menu2D::ShowScreen, engine::Ref<UiElement>(moreScreen));
    scene.moreButton->onClick.subscribe(menu, &Menu2D::SetMenuState,
                                        static_cast<std::int32_t>(Menu2D::MenuType::MoreGameMenu));
    scene.facebookButton->onClick.subscribe(menu, &Menu2D::ShareFacebook);
    scene.twitterButton->onClick.subscribe(menu, &Menu2D::ShareTwitter);
    scene.vkButton->onClick.subscribe(menu, &Menu2D::ShareVk);
    scene.quitButton->onClick.subscribe(menu, &Menu2D::ShowQuitConfirm);

    scene.nameButton->onClick.subscribe(menu, &Menu2D::ShowKeyboard);
    scene.sendButton->onClick.subscribe(keys, &MenuKeys::CloseKeyboard);
    scene.sendButton->onClick.subscribe(upload, &UploadFlow::Ask);
    scene.scoreBackButton->onClick.subscribe(keys, &MenuKeys::CloseKeyboard);
    scene.scoreBackButton->onClick.subscribe(menu, &Menu2D::HideScore);
    scene.uploadYesButton->onClick.subscribe(upload, &UploadFlow::Confirm);
    scene.uploadNoButton->onClick.subscribe(upload, &UploadFlow::Close);
    scene.uploadOkButton->onClick.subscribe(upload, &UploadFlow::Close);
    scene.keyboardOkButton->onClick.subscribe(names, &NameEntry::Ok);

    scene.quitYesButton->onClick.subscribe(menu, &Menu2D::Quit);
    scene.quitNoButton->onClick.subscribe(menu, &Menu2D::HideScreen, engine::Ref<UiElement>(quitScreen));

    scene.rateNowButton->onClick.subscribe(menu, &Menu2D::RateThis_Rate);
    scene.rateLaterButton->onClick.subscribe(menu, &Menu2D::RateThis_Later);
    scene.rateNeverButton->onClick.subscribe(menu, &Menu2D::RateThis_Never);
    for (const auto& answer : {scene.rateNowButton, scene.rateLaterButton, scene.rateNeverButton}) {
        answer->onClick.subscribe(menu, &Menu2D::ShowElements, true);
    }

    scene.openStoreButton->onClick.subscribe(menu, &Menu2D::ShowMoreGame);
    scene.moreBackButton->onClick.subscribe(menu, &Menu2D::HideScreen, engine::Ref<UiElement>(moreScreen));

    // --- Pause overlay, above the menus ----------------------------------------------------
    GameObject& pauseCanvas = ui.canvas("PauseCanvas", 20);
    GameObject& pauseOverlay = ui.fill("PauseOverlay", pauseCanvas);
    ui.shade(pauseOverlay, SceneStyle::kShade);
    auto& resume = pauseOverlay.addComponent<engine::Button>();
    ui.label("Title", pauseOverlay, at(540, 1060), {1000, 180}, "paused", SceneStyle::kTitleSize * 0.8f,
             SceneStyle::kText, true);
    ui.label("Hint", pauseOverlay, at(540, 900), {1000, 100}, "tap_to_resume", SceneStyle::kBodySize + 6.0f,
             SceneStyle::kSoftText);
    pauseOverlay.setActive(false);
    pause.overlay = pauseOverlay;
    pause.sound = scene.sound;
    resume.onClick.subscribe(pause, &PauseController::Resume);
    scene.pause = pause;
    scene.pauseOverlay = pauseOverlay;

    // --- Autoplay ------------------------------------------------------------------------
    if (options.autoplay) {
        AutoPlayer& player =
            core.addAutoPlayer(world, options.autoplayColorMode, options.missAfter.value_or(-1), options.runs);
        scene.autoPlayer = player;
        scene.adCloser = player.gameObject().addComponent<AdAutoCloser>();
    }
    (void)game;
    // Chinese headings without the synthetic bold: at title sizes it runs
    // the strokes of dense characters together.
    if (GTXTStorageLoc::GetLanguage() != GTXTStorageLoc::ELanguage::en) {
        for (std::size_t i = 0; i < world.rootCount(); ++i) {
            unboldHeadings(world.root(i));
        }
    }
    return scene;
}

} // namespace glintway
