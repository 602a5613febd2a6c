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

// Each screen has its builder below, named after it; build() calls them in
// the order the scene needs (creation order is frame order, and later
// siblings draw over earlier ones). A screen's buttons are connected once the
// components they call exist: the menu flows are made after the screens.

namespace {

using engine::Color;
using engine::GameObject;
using engine::World;
using Shape = UiBuilder::ButtonShape;

// The canvas point (x, y from the lower left of 1080 x 1920) as an anchor.
glm::vec2 at(float x, float y) {
    return {x / 1080.0f, y / 1920.0f};
}

engine::Text* labelOf(const engine::Button& button) {
    return button.gameObject().findChild("Label")->getComponent<engine::Text>();
}

// --- Services ----------------------------------------------------------------------------

void buildServices(World& world, GlintwayScene& scene, const GlintwayScene::Options& options) {
    GameObject& services = world.createObject("Services");
    scene.capScreen = services.addComponent<CapScreen>();
    auto& analytics = services.addComponent<TalkingDataScript>();
    analytics.productId = GameSettings::current().analyticsProductId;
    scene.analytics = analytics;
    if (options.ads) {
        scene.ads = world.createObject("Ads").addComponent<AdmobScript>();
    }
}

// --- Run extras: gem markers and colour-blind symbols -------------------------------------

void addSymbol(World& world, GameObject& parent, glm::vec3 position, float size) {
    GameObject& symbol = world.createObject("ColorSymbol", &parent);
    symbol.transform().setLocalPosition(position);
    auto& mesh = symbol.addComponent<engine::TextMesh>();
    mesh.color = Color::white;
    symbol.addComponent<ColorSymbol>().size = size;
}

void addRunExtras(World& world, const GameplayScene& core) {
    // The gem counter of the run carries the gem markers.
    if (engine::Text* gems = core.gemsText.get()) {
        gems->gameObject().addComponent<gemScript>();
        gems->gameObject().addComponent<gemHover>();
        gems->gameObject().addComponent<gemRotate>();
    }
    // Colour-blind symbols on the gate tiles and the avatar.
    if (GameObject* straight = core.wallObject.get()) {
        addSymbol(world, *straight, {0.0f, GameManager::kPlayerHeight, 0.0f}, 0.46f);
    }
    if (GameObject* avatar = core.player.get()) {
        addSymbol(world, *avatar, {0.0f, 0.0f, 0.0f}, 0.34f);
    }
}

// --- Main menu: the buttons beside the run's play buttons, and the settings ----------------

GameObject& badge(UiBuilder& ui, engine::Button& button, const char* sprite) {
    GameObject& b = ui.element("Badge", button.gameObject(), {1.0f, 1.0f}, {72, 72}, {-14, -10});
    auto& image = b.addComponent<engine::Image>();
    image.sprite = sprite;
    image.raycastTarget = false;
    return b;
}

void buildMainMenu(UiBuilder& ui, GameObject& main, GlintwayScene& scene) {
    scene.scoresButton = ui.button("ScoresButton", main, at(200, 440), {320, 116}, "scores",
                                   SceneStyle::kNeutral, Shape::Medium, {-1.0f, 0.0f});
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
    scene.vkButton = ui.button("VkButton", main, at(880, 262), {320, 100}, "vk", SceneStyle::kVk,
                               Shape::Medium, {1.0f, 0.0f});

    scene.soundButton = ui.button("SoundButton", main, at(280, 110), {470, 100}, "", SceneStyle::kCancel,
                                  Shape::Medium, {-1.0f, 0.0f}, 40.0f);
    scene.colorBlindButton = ui.button("ColorBlindButton", main, at(800, 110), {470, 100}, "",
                                       SceneStyle::kCancel, Shape::Medium, {1.0f, 0.0f}, 40.0f);
    scene.quitButton = ui.button("QuitButton", main, at(118, 1724), {196, 86}, "quit", SceneStyle::kCancel,
                                 Shape::Medium, {-1.0f, 0.0f}, 38.0f);
}

// The sound and colour-blind toggles behind the menu's two setting buttons.
void buildSettings(World& world, GlintwayScene& scene) {
    GameObject& settings = world.createObject("Settings");
    auto& sound = settings.addComponent<SoundToggle>();
    sound.label = labelOf(*scene.soundButton);
    scene.sound = sound;
    auto& aid = settings.addComponent<ColorBlindAid>();
    aid.label = labelOf(*scene.colorBlindButton);
    scene.colorBlindAid = aid;
    scene.soundButton->onClick.subscribe(sound, &SoundToggle::Toggle);
    scene.colorBlindButton->onClick.subscribe(aid, &ColorBlindAid::Toggle);
}

void connectMainMenu(GlintwayScene& scene, Menu2D& menu) {
    scene.scoresButton->onClick.subscribe(menu, &Menu2D::ShowScore);
    scene.rateButton->onClick.subscribe(menu, &Menu2D::ShowRateMenu);
    scene.moreButton->onClick.subscribe(menu, &Menu2D::ShowScreen, scene.moreScreen);
    scene.moreButton->onClick.subscribe(menu, &Menu2D::SetMenuState,
                                        static_cast<std::int32_t>(Menu2D::MenuType::MoreGameMenu));
    scene.facebookButton->onClick.subscribe(menu, &Menu2D::ShareFacebook);
    scene.twitterButton->onClick.subscribe(menu, &Menu2D::ShareTwitter);
    scene.vkButton->onClick.subscribe(menu, &Menu2D::ShareVk);
    scene.quitButton->onClick.subscribe(menu, &Menu2D::ShowQuitConfirm);
}

// --- Score screen: name, best score, send ---------------------------------------------------

void buildScoreScreen(UiBuilder& ui, GameObject& overlay, GlintwayScene& scene) {
    UiElement& screen = ui.screen("ScoreScreen", overlay);
    GameObject& card = ui.slidingCard("Card", screen, at(540, 1290), {940, 900}, {0.0f, 1.0f});
    ui.label("Title", card, {0.5f, 0.89f}, {860, 110}, "scores", SceneStyle::kHeadingSize, SceneStyle::kText,
             true);
    ui.label("NameLabel", card, {0.5f, 0.76f}, {860, 60}, "your_name", SceneStyle::kBodySize,
             SceneStyle::kSoftText);
    scene.nameButton = ui.button("NameButton", card, {0.5f, 0.65f}, {640, 116}, "", SceneStyle::kNeutral,
                                 Shape::Medium, {0.0f, 1.0f}, 54.0f);
    scene.scoreNameText = labelOf(*scene.nameButton);
    ui.label("BestLabel", card, {0.5f, 0.52f}, {860, 60}, "best", SceneStyle::kBodySize,
             SceneStyle::kSoftText);
    scene.scoreBestText = ui.label("BestText", card, {0.5f, 0.42f}, {600, 120}, "", SceneStyle::kNumberSize,
                                   SceneStyle::kText, true, "0");
    scene.sendButton = ui.button("SendButton", card, {0.5f, 0.27f}, {640, 116}, "send_score",
                                 SceneStyle::kConfirm, Shape::Medium, {0.0f, 1.0f}, 48.0f);
    scene.sendButton->interactable = false; // until there is a better score to send
    engine::Text& sentHint = ui.label("SentHint", card, {0.5f, 0.175f}, {860, 56}, "send_again_hint", 36.0f,
                                      SceneStyle::kSoftText);
    scene.scoreBackButton = ui.button("BackButton", card, {0.27f, 0.075f}, {380, 100}, "back",
                                      SceneStyle::kCancel, Shape::Medium, {0.0f, 1.0f}, 44.0f);
    scene.watchBestButton = ui.button("WatchBestButton", card, {0.72f, 0.075f}, {440, 100}, "watch_best",
                                      SceneStyle::kNeutral, Shape::Medium, {0.0f, 1.0f}, 40.0f);
    scene.watchBestButton->interactable = false; // until a best run is kept
    auto& view = screen.gameObject().addComponent<ScoreScreenView>();
    view.nameText = scene.scoreNameText;
    view.bestText = scene.scoreBestText;
    view.sendButton = scene.sendButton;
    view.sentHint = &sentHint.gameObject();
    view.watchButton = scene.watchBestButton;
    scene.scoreScreen = screen;
}

void connectScoreScreen(GlintwayScene& scene, Menu2D& menu) {
    MenuKeys& keys = *scene.menuKeys;
    scene.nameButton->onClick.subscribe(menu, &Menu2D::ShowKeyboard);
    // Sending or leaving closes the name keyboard, which would stay over the menu.
    scene.sendButton->onClick.subscribe(keys, &MenuKeys::CloseKeyboard);
    scene.sendButton->onClick.subscribe(*scene.upload, &UploadFlow::Ask);
    scene.scoreBackButton->onClick.subscribe(keys, &MenuKeys::CloseKeyboard);
    scene.scoreBackButton->onClick.subscribe(menu, &Menu2D::HideScore);
    scene.watchBestButton->onClick.subscribe(keys, &MenuKeys::CloseKeyboard);
    scene.watchBestButton->onClick.subscribe(*scene.replay, &ReplayController::WatchBest);
    if (auto* view = scene.scoreScreen->gameObject().getComponent<ScoreScreenView>()) {
        view->replay = scene.replay;
    }
}

// --- Runs kept and replays, with the run's "Replay" tag ---------------------------------------

void buildReplays(UiBuilder& ui, World& world, GlintwayScene& scene, const GlintwayScene::Options& options) {
    GameObject& runs = world.createObject("Runs");
    auto& keeper = runs.addComponent<RunKeeper>();
    keeper.folder = options.runsFolder;
    scene.runKeeper = keeper;
    auto& replay = runs.addComponent<ReplayController>();
    replay.runsFolder = options.runsFolder;
    replay.quitWhenLeft = options.quitAfterReplay;
    engine::Text& tag = ui.label("ReplayTag", *scene.core.canvas, at(170, 1720), {280, 70}, "replay_tag", 44.0f,
                                 SceneStyle::kAccent, true, "Replay");
    tag.gameObject().addComponent<engine::Outline>().effectColor = SceneStyle::kTitleGlow;
    tag.gameObject().setActive(false);
    replay.tag = &tag.gameObject();
    scene.replay = replay;
}

// --- Quit confirmation ---------------------------------------------------------------------

void buildQuitScreen(UiBuilder& ui, GameObject& overlay, GlintwayScene& scene) {
    UiElement& screen = ui.screen("QuitScreen", overlay);
    GameObject& card = ui.slidingCard("Card", screen, at(540, 1000), {860, 480});
    ui.label("Title", card, {0.5f, 0.7f}, {780, 160}, "quit_title", SceneStyle::kHeadingSize,
             SceneStyle::kText, true);
    scene.quitYesButton = ui.button("YesButton", card, {0.27f, 0.26f}, {330, 116}, "yes",
                                    SceneStyle::kPlayColour, Shape::Medium, {-1.0f, 0.0f}, 50.0f);
    scene.quitNoButton = ui.button("NoButton", card, {0.73f, 0.26f}, {330, 116}, "no", SceneStyle::kNeutral,
                                   Shape::Medium, {1.0f, 0.0f}, 50.0f);
    scene.quitScreen = screen;
}

void connectQuitScreen(GlintwayScene& scene, Menu2D& menu) {
    scene.quitYesButton->onClick.subscribe(menu, &Menu2D::Quit);
    scene.quitNoButton->onClick.subscribe(menu, &Menu2D::HideScreen, scene.quitScreen);
}

// --- Rate prompt: three answers, each also closes it -------------------------------------------

void buildRateScreen(UiBuilder& ui, GameObject& overlay, GlintwayScene& scene) {
    UiElement& screen = ui.screen("RateScreen", overlay);
    GameObject& card = ui.slidingCard("Card", screen, at(540, 1000), {900, 860});
    ui.label("Title", card, {0.5f, 0.88f}, {820, 110}, "rate_title", SceneStyle::kHeadingSize,
             SceneStyle::kText, true);
    engine::Text& text = ui.label("Text", card, {0.5f, 0.67f}, {800, 220}, "rate_text", SceneStyle::kBodySize,
                                  SceneStyle::kSoftText);
    text.minFontSize = 30.0f;
    scene.rateNowButton = ui.button("RateNowButton", card, {0.5f, 0.43f}, {620, 116}, "rate_now",
                                    SceneStyle::kAccent.withAlpha(1.0f), Shape::Medium, {0.0f, -1.0f}, 50.0f);
    labelOf(*scene.rateNowButton)->color = Color::fromBytes(60, 44, 10);
    scene.rateLaterButton = ui.button("RateLaterButton", card, {0.5f, 0.27f}, {620, 110}, "rate_later",
                                      SceneStyle::kNeutral, Shape::Medium, {0.0f, -1.0f}, 46.0f);
    scene.rateNeverButton = ui.button("RateNeverButton", card, {0.5f, 0.11f}, {620, 110}, "rate_never",
                                      SceneStyle::kCancel, Shape::Medium, {0.0f, -1.0f}, 46.0f);
    scene.rateScreen = screen;
}

void connectRateScreen(GlintwayScene& scene, Menu2D& menu) {
    scene.rateNowButton->onClick.subscribe(menu, &Menu2D::RateThis_Rate);
    scene.rateLaterButton->onClick.subscribe(menu, &Menu2D::RateThis_Later);
    scene.rateNeverButton->onClick.subscribe(menu, &Menu2D::RateThis_Never);
    for (const auto& answer : {scene.rateNowButton, scene.rateLaterButton, scene.rateNeverButton}) {
        answer->onClick.subscribe(menu, &Menu2D::ShowElements, true);
    }
}

// --- More games ------------------------------------------------------------------------------

void buildMoreGamesScreen(UiBuilder& ui, GameObject& overlay, GlintwayScene& scene) {
    UiElement& screen = ui.screen("MoreGamesScreen", overlay);
    GameObject& card = ui.slidingCard("Card", screen, at(540, 1000), {900, 640});
    ui.label("Title", card, {0.5f, 0.84f}, {820, 110}, "more_games", SceneStyle::kHeadingSize,
             SceneStyle::kText, true);
    ui.label("Text", card, {0.5f, 0.62f}, {800, 150}, "more_games_text", SceneStyle::kBodySize,
             SceneStyle::kSoftText);
    scene.openStoreButton = ui.button("OpenStoreButton", card, {0.5f, 0.37f}, {640, 116}, "open_store",
                                      SceneStyle::kConfirm, Shape::Medium, {0.0f, -1.0f}, 48.0f);
    scene.moreBackButton = ui.button("BackButton", card, {0.5f, 0.15f}, {400, 100}, "back",
                                     SceneStyle::kCancel, Shape::Medium, {0.0f, -1.0f}, 44.0f);
    scene.moreScreen = screen;
}

void connectMoreGamesScreen(GlintwayScene& scene, Menu2D& menu) {
    scene.openStoreButton->onClick.subscribe(menu, &Menu2D::ShowMoreGame);
    scene.moreBackButton->onClick.subscribe(menu, &Menu2D::HideScreen, scene.moreScreen);
}

// --- The send dialog ---------------------------------------------------------------------------

// Its first child is the panel that scales in; the panel holds the message,
// the question's answers and the closing OK.
UploadWindow& buildUploadDialog(UiBuilder& ui, GameObject& overlay, GlintwayScene& scene) {
    GameObject& window = ui.fill("UploadWindow", overlay);
    ui.shade(window, SceneStyle::kShade);
    auto& uploadWindow = window.addComponent<UploadWindow>();
    GameObject& panel = ui.element("Panel", window, at(540, 1120), {840, 440});
    ui.card(panel, Color::fromBytes(48, 56, 96), 44.0f);
    auto& edge = panel.addComponent<engine::Outline>();
    edge.effectColor = SceneStyle::kCardEdge;
    edge.effectDistance = {3.0f, 3.0f};
    panel.transform().setLocalScale({0.0f, 0.0f, 0.0f});
    engine::Text& message = ui.label("Message", panel, {0.5f, 0.68f}, {760, 160}, "", SceneStyle::kBodySize,
                                     SceneStyle::kText, true);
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
    return uploadWindow;
}

void connectUploadDialog(GlintwayScene& scene) {
    UploadFlow& upload = *scene.upload;
    scene.uploadYesButton->onClick.subscribe(upload, &UploadFlow::Confirm);
    scene.uploadNoButton->onClick.subscribe(upload, &UploadFlow::Close);
    scene.uploadOkButton->onClick.subscribe(upload, &UploadFlow::Close);
}

// --- Name keyboard -------------------------------------------------------------------------------

// The keyboard's panel measures and the grid of its keys: 10 columns, rows
// from the top.
struct KeyGrid {
    static constexpr float kWidth = 1080.0f;
    static constexpr float kHeight = 820.0f;
    static constexpr float kPitch = 104.0f;
    static constexpr float kKey = 94.0f;
    static constexpr float kKeyHeight = 104.0f;
    static constexpr float kRowPitch = 118.0f;
    static constexpr float kLeft = (kWidth - 10.0f * kPitch) * 0.5f + kPitch * 0.5f;
    static constexpr float kTop = kHeight - 190.0f;

    [[nodiscard]] static constexpr glm::vec2 centre(float column, int row) {
        return {kLeft + column * kPitch, kTop - static_cast<float>(row) * kRowPitch};
    }
};

// A key of the name keyboard. Letter and digit keys carry a child "Text" that
// the shift key re-cases; the others a "Label" it leaves alone.
engine::Button& key(UiBuilder& ui, GameObject& keys, const std::string& name, glm::vec2 centre,
                    glm::vec2 size, Color face) {
    GameObject& k = ui.element(name, keys, {0.0f, 0.0f}, size, centre);
    ui.card(k, face, 18.0f);
    return k.addComponent<engine::Button>();
}

// The key's label turns to the pressed colour while the key is held.
void highlightWhileHeld(engine::Button& key, Keyboard& keyboard, engine::Text& label) {
    key.onPress.subscribe(keyboard, &Keyboard::CharColorPressed, engine::Ref<engine::Text>(label));
    key.onRelease.subscribe(keyboard, &Keyboard::CharColorNormal, engine::Ref<engine::Text>(label));
}

void addLetterKeys(UiBuilder& ui, GameObject& keys, Keyboard& keyboard) {
    const std::array<std::string, 4> rows = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const std::array<float, 4> indent = {0.0f, 0.0f, 0.5f, 1.5f};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const std::string symbol(1, rows[r][c]);
            const glm::vec2 centre = KeyGrid::centre(indent[r] + static_cast<float>(c), static_cast<int>(r));
            engine::Button& b =
                key(ui, keys, symbol, centre, {KeyGrid::kKey, KeyGrid::kKeyHeight}, SceneStyle::kKey);
            GameObject& label = ui.fill("Text", b.gameObject());
            auto& t = label.addComponent<engine::Text>();
            t.text = symbol;
            t.fontSize = 58.0f;
            t.bold = true;
            t.color = Keyboard::kNormalColor;
            b.onClick.subscribe(keyboard, &Keyboard::PrintSymbol, symbol);
            highlightWhileHeld(b, keyboard, t);
        }
    }
}

// Shift and backspace flank the last letter row; a space bar and OK below.
void addActionKeys(UiBuilder& ui, GameObject& keys, Keyboard& keyboard, GlintwayScene& scene) {
    constexpr glm::vec2 kWide{KeyGrid::kPitch * 1.4f, KeyGrid::kKeyHeight};
    engine::Button& shift = key(ui, keys, "shift", KeyGrid::centre(0.25f, 3), kWide, SceneStyle::kKeyAction);
    GameObject& picture = ui.element("Picture", shift.gameObject(), {0.5f, 0.5f}, {64, 64});
    auto& arrow = picture.addComponent<engine::Image>();
    arrow.sprite = SceneStyle::kShiftIcon;
    arrow.color = Keyboard::kNormalColor;
    arrow.raycastTarget = false;
    shift.onClick.subscribe(keyboard, &Keyboard::ShiftPress);

    engine::Button& back =
        key(ui, keys, "backspace", KeyGrid::centre(8.75f, 3), kWide, SceneStyle::kKeyAction);
    engine::Text& backLabel =
        ui.fillLabel("Label", back.gameObject(), "key_backspace", 40.0f, Keyboard::kNormalColor, true);
    back.onPress.subscribe(keyboard, &Keyboard::BackspacePressUI, true);
    back.onRelease.subscribe(keyboard, &Keyboard::BackspacePressUI, false);
    highlightWhileHeld(back, keyboard, backLabel);

    engine::Button& space = key(ui, keys, "space", KeyGrid::centre(3.5f, 4),
                                {KeyGrid::kPitch * 6.0f, KeyGrid::kKeyHeight}, SceneStyle::kKey);
    engine::Text& spaceLabel =
        ui.fillLabel("Label", space.gameObject(), "key_space", 40.0f, Keyboard::kNormalColor, true);
    space.onClick.subscribe(keyboard, &Keyboard::PrintSymbol, std::string(" "));
    highlightWhileHeld(space, keyboard, spaceLabel);

    engine::Button& ok = key(ui, keys, "ok", KeyGrid::centre(8.0f, 4),
                             {KeyGrid::kPitch * 3.0f, KeyGrid::kKeyHeight}, SceneStyle::kKeyOk);
    ui.fillLabel("Label", ok.gameObject(), "ok", 48.0f, SceneStyle::kText, true);
    scene.keyboardOkButton = ok;
}

void buildNameKeyboard(UiBuilder& ui, GameObject& overlay, GlintwayScene& scene) {
    GameObject& panel = ui.element("Keyboard", overlay, {0.5f, 0.0f}, {KeyGrid::kWidth, KeyGrid::kHeight},
                                   {0.0f, -KeyGrid::kHeight * 0.5f});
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

    GameObject& keys = ui.element("Keys", panel, {0.0f, 0.0f}, {KeyGrid::kWidth, KeyGrid::kHeight},
                                  {KeyGrid::kWidth * 0.5f, KeyGrid::kHeight * 0.5f});
    keyboard.keyboard = keys;
    addLetterKeys(ui, keys, keyboard);
    addActionKeys(ui, keys, keyboard, scene);

    // Over the keys while the panel slides.
    GameObject& blocker = ui.fill("Blocker", panel);
    ui.shade(blocker, Color::clear);
    blocker.setActive(false);
    keyboard.blocker = blocker;
    panel.setActive(false);
}

void connectNameKeyboard(GlintwayScene& scene) {
    scene.keyboardOkButton->onClick.subscribe(*scene.nameEntry, &NameEntry::Ok);
}

// --- The menu controller and the flows around its screens -----------------------------------------

void connectMenuController(Menu2D& menu, GlintwayScene& scene, UploadWindow& uploadWindow) {
    menu.m_Score = scene.scoreScreen;
    menu.m_Quit = scene.quitScreen;
    menu.m_RateGame = scene.rateScreen;
    menu.m_MoreGame = scene.moreScreen;
    menu.keyboard = scene.keyboard;
    menu.uploadWindow = uploadWindow;
    menu.btnSend = scene.sendButton;
}

void buildMenuFlows(World& world, Menu2D& menu, GlintwayScene& scene) {
    const GameplayScene& core = scene.core;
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
    scene.sound->typingPanel = &scene.keyboard->gameObject();
    flows.addComponent<GateSparks>();
    auto& results = flows.addComponent<RunResults>();
    results.newBestText = core.newBestText;
    scene.runResults = results;
}

// --- Pause overlay, above the menus ------------------------------------------------------------------

void buildPauseOverlay(UiBuilder& ui, PauseController& pause, GlintwayScene& scene) {
    GameObject& canvas = ui.canvas("PauseCanvas", 20);
    GameObject& overlay = ui.fill("PauseOverlay", canvas);
    ui.shade(overlay, SceneStyle::kShade);
    auto& resume = overlay.addComponent<engine::Button>();
    ui.label("Title", overlay, at(540, 1060), {1000, 180}, "paused", SceneStyle::kTitleSize * 0.8f,
             SceneStyle::kText, true);
    ui.label("Hint", overlay, at(540, 900), {1000, 100}, "tap_to_resume", SceneStyle::kBodySize + 6.0f,
             SceneStyle::kSoftText);
    overlay.setActive(false);
    pause.overlay = overlay;
    pause.sound = scene.sound;
    resume.onClick.subscribe(pause, &PauseController::Resume);
    scene.pause = pause;
    scene.pauseOverlay = overlay;
}

// --- Autoplay ----------------------------------------------------------------------------------------

void addAutoplay(World& world, GlintwayScene& scene, const GlintwayScene::Options& options) {
    AutoPlayer& player = scene.core.addAutoPlayer(world, options.autoplayColorMode,
                                                  options.missAfter.value_or(-1), options.runs);
    scene.autoPlayer = player;
    scene.adCloser = player.gameObject().addComponent<AdAutoCloser>();
}

// --- Chinese headings ----------------------------------------------------------------------------------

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

// Chinese headings without the synthetic bold: at title sizes it runs the
// strokes of dense characters together.
void unboldChineseHeadings(World& world) {
    if (GTXTStorageLoc::GetLanguage() == GTXTStorageLoc::ELanguage::en) {
        return;
    }
    for (std::size_t i = 0; i < world.rootCount(); ++i) {
        unboldHeadings(world.root(i));
    }
}

} // namespace

GlintwayScene GlintwayScene::build(World& world, const Options& options) {
    GlintwayScene scene;

    // The menu object first: its controller loads the texts that every label
    // fetches on its first frame; the profile is checked before anything shows it.
    GameObject& menuObject = world.createObject("Menu");
    menuObject.addComponent<OvGlobals>();
    Menu2D& menu = menuObject.addComponent<Menu2D>();
    scene.menu = menu;
    // A tampered profile is reset here, before the menu reads it.
    (void)Sys::Load();

    // Its execution order runs it before the run's components, wherever it is
    // made: while paused it keeps each step's input from the run.
    PauseController& pause = world.createObject("Pause").addComponent<PauseController>();

    scene.core = GameplayScene::build(world, true);
    UiBuilder ui(world);
    buildServices(world, scene, options);
    addRunExtras(world, scene.core);
    buildMainMenu(ui, *scene.core.menuPanel, scene);
    buildSettings(world, scene);
    buildReplays(ui, world, scene, options);

    // The screens of the menu controller, above the run's canvas.
    GameObject& overlay = ui.canvas("MenuCanvas", 10);
    buildScoreScreen(ui, overlay, scene);
    buildQuitScreen(ui, overlay, scene);
    buildRateScreen(ui, overlay, scene);
    buildMoreGamesScreen(ui, overlay, scene);
    UploadWindow& uploadWindow = buildUploadDialog(ui, overlay, scene);
    buildNameKeyboard(ui, overlay, scene);
    connectMenuController(menu, scene, uploadWindow);
    buildMenuFlows(world, menu, scene);

    connectMainMenu(scene, menu);
    connectScoreScreen(scene, menu);
    connectUploadDialog(scene);
    connectNameKeyboard(scene);
    connectQuitScreen(scene, menu);
    connectRateScreen(scene, menu);
    connectMoreGamesScreen(scene, menu);

    buildPauseOverlay(ui, pause, scene);
    if (options.autoplay) {
        addAutoplay(world, scene, options);
    }
    unboldChineseHeadings(world);
    return scene;
}

} // namespace glintway
