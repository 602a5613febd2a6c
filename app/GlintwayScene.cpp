#include "app/GlintwayScene.hpp"

#include "app/ColorSymbol.hpp"
#include "app/GateSparks.hpp"
#include "app/GetReady.hpp"
#include "app/HouseAdOffers.hpp"
#include "app/RunHelp.hpp"
#include "app/SceneStyle.hpp"
#include "app/ScoreScreenView.hpp"
#include "app/Toasts.hpp"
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

using P = Place;

// A point of a card of `size`, given from the card's centre, as an anchor.
glm::vec2 on(glm::vec2 size, float x, float y) {
    return {0.5f + x / size.x, 0.5f + y / size.y};
}

// Cards and dialogs sit in the middle of the part of the screen below the
// banner, whatever its shape: their rest is half the banner below the centre.
constexpr glm::vec2 kBelowBanner{0.0f, -SceneStyle::kBannerHeight * 0.5f};

void restBelowBanner(GameObject& card) {
    card.getComponent<engine::RectTransform>()->anchoredPosition = kBelowBanner;
}

engine::Text* labelOf(const engine::Button& button) {
    return button.gameObject().findChild("Label")->getComponent<engine::Text>();
}

// --- Services ----------------------------------------------------------------------------

void buildServices(World& world, GlintwayScene& scene, const GlintwayScene::Options& options) {
    GameObject& services = world.createObject("Services");
    auto& leaderboard = services.addComponent<LeaderboardService>();
    if (!options.leaderboardUrl.empty()) {
        if (options.http) {
            // Its answers reach the game at the world's HTTP stage of each step.
            world.addHttpClient(options.http);
            LeaderboardClient::Options lo;
            lo.url = options.leaderboardUrl;
            lo.folder = options.leaderboardFolder;
            leaderboard.client = std::make_shared<LeaderboardClient>(options.http, lo);
        } else {
            // Tools (autoplay, --show) run without a network: local only.
            world.log().log("Leaderboard: no network to reach it here; the scores stay on this device");
        }
    }
    scene.leaderboard = leaderboard;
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

// Below the play buttons: the links row, sharing, and the two settings; the
// quit button in the top left corner. In landscape the links and sharing
// follow the play buttons on the right, the settings sit under the counters.
void buildMainMenu(UiBuilder& ui, GameObject& area, GlintwayScene& scene) {
    constexpr glm::vec2 kLink{320, SceneStyle::kTapTarget};
    constexpr glm::vec2 kLinkWide{280, SceneStyle::kTapTarget};
    const auto link = [&](const char* name, float x, float landscapeX, float up, float landscapeUp,
                          const char* locID, Color tint, glm::vec2 slide) -> engine::Button& {
        return ui.placedButton(name, area, P::fromBottom(x, up, kLink),
                               P::fromBottom(landscapeX, landscapeUp, kLinkWide), locID, tint, Shape::Medium,
                               slide);
    };
    scene.scoresButton =
        link("ScoresButton", -345, 180, 430, 340, "scores", SceneStyle::kNeutral, {-1.0f, 0.0f});
    scene.rateButton = link("RateButton", 0, 480, 430, 340, "rate", SceneStyle::kNeutral, {0.0f, -1.0f});
    scene.moreButton =
        link("MoreGamesButton", 345, 780, 430, 340, "more_games", SceneStyle::kNeutral, {1.0f, 0.0f});
    GameObject& rateBadge = badge(ui, *scene.rateButton, SceneStyle::kBadgeRate);
    rateBadge.addComponent<RateGameIcon>();
    scene.rateBadge = rateBadge;
    GameObject& moreBadge = badge(ui, *scene.moreButton, SceneStyle::kBadgeMore);
    moreBadge.addComponent<MoreGameIcon>();
    scene.moreBadge = moreBadge;

    engine::Text& share =
        ui.label("ShareTitle", area, {0.5f, 0.0f}, {900, 46}, "share_title", 38.0f, SceneStyle::kSoftText);
    ui.place(share.gameObject(), P::fromBottom(0, 374, {900, 46}), P::fromBottom(480, 290, {900, 46}));
    scene.facebookButton =
        link("FacebookButton", -345, 180, 236, 150, "facebook", SceneStyle::kFacebook, {-1.0f, 0.0f});
    scene.twitterButton =
        link("TwitterButton", 0, 480, 236, 150, "twitter", SceneStyle::kTwitter, {0.0f, -1.0f});
    scene.vkButton = link("VkButton", 345, 780, 236, 150, "vk", SceneStyle::kVk, {1.0f, 0.0f});

    scene.soundButton =
        ui.placedButton("SoundButton", area, P::fromBottom(-255, 60, {470, SceneStyle::kTapTarget}),
                        P::fromBottom(-700, 60, {420, SceneStyle::kTapTarget}), "", SceneStyle::kCancel,
                        Shape::Medium, {-1.0f, 0.0f}, 40.0f);
    scene.colorBlindButton =
        ui.placedButton("ColorBlindButton", area, P::fromBottom(255, 60, {470, SceneStyle::kTapTarget}),
                        P::fromBottom(-260, 60, {420, SceneStyle::kTapTarget}), "", SceneStyle::kCancel,
                        Shape::Medium, {1.0f, 0.0f}, 40.0f);
    const Place quit = P::topLeft({24, 24}, {200, SceneStyle::kTapTarget});
    scene.quitButton = ui.placedButton("QuitButton", area, quit, quit, "quit", SceneStyle::kCancel,
                                       Shape::Medium, {-1.0f, 0.0f}, 40.0f);

    // The daily run: above the play buttons; in landscape under the
    // counters. Its name above, the day's tries below.
    scene.dailyButton = ui.placedButton("DailyButton", area, P::fromBottom(0, 975, {700, 136}),
                                        P::fromBottom(-480, 200, {600, 130}), "daily_run", SceneStyle::kDaily,
                                        Shape::Large, {0.0f, -1.0f}, 50.0f);
    GameObject& dailyLabel = *scene.dailyButton->gameObject().findChild("Label");
    auto* labelRect = dailyLabel.getComponent<engine::RectTransform>();
    labelRect->anchoredPosition = {0.0f, 20.0f};
    labelRect->sizeDelta = {-60.0f, -70.0f};
    engine::Text& tries = ui.label("Tries", scene.dailyButton->gameObject(), {0.5f, 0.5f}, {560, 40}, "",
                                   30.0f, SceneStyle::kText.withAlpha(0.85f));
    tries.gameObject().getComponent<engine::RectTransform>()->anchoredPosition = {0.0f, -32.0f};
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
    scene.dailyButton->onClick.subscribe(*scene.daily, &DailyRun::Play);
}

// --- Score screen: the player, the boards, send -------------------------------------------
//
// Top to bottom in portrait: Back, the title and "Watch best run"; the name,
// the best score and Send (above the name keyboard when it is up); a line
// saying why Send waits; the tabs; the page of the board with its status;
// its rows and the player's own row. In landscape the player's part is on
// the left and the board on the right. Every control a finger wide: a row is
// a button of its own, and the top ten come a page at a time.

constexpr glm::vec2 kScoreCard{1000, 1274};
constexpr glm::vec2 kScoreCardWide{1400, 900};
constexpr float kRowTap = 124.0f;

// A row of the board: place, name and score, the whole row a "Watch".
BoardView::RowView boardRow(UiBuilder& ui, GameObject& card, const std::string& name, const Place& portrait,
                            const Place& landscape, engine::Ref<engine::Button>& watch) {
    BoardView::RowView row;
    GameObject& r = ui.placed(name, card, portrait, landscape);
    row.root = r;
    row.back = ui.card(r, Color::clear, 22.0f);
    auto& button = r.addComponent<engine::Button>();
    watch = button;
    row.watch = button;
    const auto text = [&](const char* part, glm::vec2 anchor, glm::vec2 pivot, float width,
                          engine::TextAnchor align, bool bold, Color colour) {
        engine::Text& t = ui.label(part, r, anchor, {width, 60}, "", 42.0f, colour, bold);
        auto* rect = t.gameObject().getComponent<engine::RectTransform>();
        rect->pivot = pivot;
        t.alignment = align;
        t.wrap = false;
        return engine::Ref<engine::Text>(t);
    };
    row.rank = text("Rank", {0.0f, 0.5f}, {0.0f, 0.5f}, 90.0f, engine::TextAnchor::MiddleRight, true,
                    SceneStyle::kText);
    row.rank->gameObject().getComponent<engine::RectTransform>()->anchoredPosition = {10.0f, 0.0f};
    row.name = text("Name", {0.0f, 0.5f}, {0.0f, 0.5f}, 400.0f, engine::TextAnchor::MiddleLeft, false,
                    SceneStyle::kText);
    row.name->gameObject().getComponent<engine::RectTransform>()->anchoredPosition = {125.0f, 0.0f};
    row.score = text("Score", {1.0f, 0.5f}, {1.0f, 0.5f}, 150.0f, engine::TextAnchor::MiddleRight, true,
                     SceneStyle::kText);
    row.score->gameObject().getComponent<engine::RectTransform>()->anchoredPosition = {-200.0f, 0.0f};
    engine::Text& watchLabel =
        ui.label("WatchLabel", r, {1.0f, 0.5f}, {170, 60}, "watch", 36.0f, SceneStyle::kAccent, true);
    auto* watchRect = watchLabel.gameObject().getComponent<engine::RectTransform>();
    watchRect->pivot = {1.0f, 0.5f};
    watchRect->anchoredPosition = {-20.0f, 0.0f};
    row.watchLabel = watchLabel;
    r.setActive(false);
    return row;
}

void buildScoreScreen(UiBuilder& ui, GameObject& overlay, GlintwayScene& scene) {
    constexpr float kTap = kRowTap;
    UiElement& screen = ui.screen("ScoreScreen", overlay);
    GameObject& card = ui.slidingCard("Card", screen, {0.5f, 0.5f}, kScoreCard, {0.0f, 1.0f});
    ui.place(card, P::centre({}, kScoreCard), P::centre({}, kScoreCardWide));
    restBelowBanner(card);
    const auto label = [&](const char* name, const Place& portrait, const Place& landscape, const char* locID,
                           float size, Color colour, bool bold = false) -> engine::Text& {
        engine::Text& t = ui.label(name, card, {0.5f, 0.5f}, portrait.size, locID, size, colour, bold);
        ui.place(t.gameObject(), portrait, landscape);
        return t;
    };
    const auto button = [&](const char* name, glm::vec2 at, glm::vec2 size, glm::vec2 atWide,
                            glm::vec2 sizeWide, const char* locID, Color tint,
                            float font) -> engine::Button& {
        return ui.placedButton(name, card, P::centre(at, size), P::centre(atWide, sizeWide), locID, tint,
                               Shape::Medium, {0.0f, 1.0f}, font);
    };

    // The player's part.
    scene.scoreBackButton = button("BackButton", {-370, 559}, {220, kTap}, {-600, 374}, {180, kTap}, "back",
                                   SceneStyle::kCancel, 40.0f);
    label("Title", P::centre({-20, 559}, {360, 110}), P::centre({-365, 374}, {270, 110}), "scores",
          SceneStyle::kHeadingSize, SceneStyle::kText, true);
    scene.watchBestButton = button("WatchBestButton", {335, 559}, {290, kTap}, {-460, -152}, {460, kTap},
                                   "watch_best", SceneStyle::kNeutral, 36.0f);
    scene.watchBestButton->interactable = false; // until a best run is kept
    scene.nameButton = button("NameButton", {-225, 427}, {510, kTap}, {-460, 240}, {460, kTap}, "",
                              SceneStyle::kNeutral, 50.0f);
    scene.scoreNameText = labelOf(*scene.nameButton);
    label("BestLabel", P::centre({100, 468}, {140, 40}), P::centre({-590, 110}, {180, 50}), "best", 32.0f,
          SceneStyle::kSoftText);
    scene.scoreBestText = label("BestText", P::centre({100, 408}, {140, 80}),
                                P::centre({-400, 110}, {200, 100}), "", 72.0f, SceneStyle::kText, true);
    scene.scoreBestText->text = "0";
    scene.sendButton = button("SendButton", {330, 427}, {300, kTap}, {-460, -20}, {460, kTap}, "send_score",
                              SceneStyle::kConfirm, 44.0f);
    scene.sendButton->interactable = false; // until there is a run to send
    engine::Text& sentHint =
        label("SentHint", P::centre({0, 334}, {960, 46}), P::centre({-460, -250}, {460, 46}),
              "send_again_hint", 34.0f, SceneStyle::kSoftText);
    engine::Text& sendHint = label("SendHint", P::centre({0, 334}, {960, 46}),
                                   P::centre({-460, -250}, {460, 46}), "", 34.0f, SceneStyle::kSoftText);

    // The board: its tabs, a panel with the page's status, its rows and the player's own.
    const std::array<const char*, 3> tabIds = {"tab_colours", "tab_shapes", "tab_daily"};
    const std::array<const char*, 3> tabNames = {"ColoursTab", "ShapesTab", "DailyTab"};
    for (std::size_t i = 0; i < tabIds.size(); ++i) {
        const float k = static_cast<float>(i) - 1.0f;
        scene.tabButtons[i] = button(tabNames[i], {330 * k, 241}, {310, kTap}, {240 + 300 * k, 380},
                                     {280, kTap}, tabIds[i], SceneStyle::kNeutral, 40.0f);
    }
    GameObject& board =
        ui.placed("Board", card, P::centre({0, -221}, {990, 800}), P::centre({240, -57}, {910, 736}));
    ui.card(board, Color::fromBytes(20, 24, 46, 230), 30.0f).raycastTarget = false;
    auto& view = board.addComponent<BoardView>();
    engine::Text& status = label("Status", P::centre({0, 109}, {640, 46}), P::centre({240, 242}, {500, 46}),
                                 "", 34.0f, SceneStyle::kSoftText);
    status.wrap = false;
    view.status = status;
    scene.previousPageButton = button("PreviousPage", {-420, 109}, {140, kTap}, {-130, 242}, {140, kTap},
                                      "page_previous", SceneStyle::kNeutral, 60.0f);
    scene.nextPageButton = button("NextPage", {420, 109}, {140, kTap}, {610, 242}, {140, kTap}, "page_next",
                                  SceneStyle::kNeutral, 60.0f);
    view.previous = scene.previousPageButton;
    view.next = scene.nextPageButton;
    scene.retryButton = button("RetryButton", {0, -330}, {400, kTap}, {240, -150}, {400, kTap}, "try_again",
                               SceneStyle::kConfirm, 40.0f);
    scene.retryButton->gameObject().parent()->setActive(false);
    view.retry = scene.retryButton;
    // Four rows a page in portrait, three in landscape (the fourth's place
    // is the third's there: it is never shown in landscape).
    for (std::int32_t i = 0; i < BoardView::kRowsPortrait; ++i) {
        engine::Ref<engine::Button> watch;
        const float y = -23.0f - 132.0f * static_cast<float>(i);
        const float yWide = 110.0f - 132.0f * static_cast<float>(std::min(i, BoardView::kRowsLandscape - 1));
        view.rows.push_back(boardRow(ui, card, "Row" + std::to_string(i), P::centre({0, y}, {960, kTap}),
                                     P::centre({240, yWide}, {890, kTap}), watch));
        scene.rowWatchButtons.push_back(watch);
    }
    view.own = boardRow(ui, card, "OwnRow", P::centre({0, -551}, {960, kTap}),
                        P::centre({240, -286}, {890, kTap}), scene.ownWatchButton);
    engine::Text& middle = label("Middle", P::centre({0, -160}, {880, 200}), P::centre({240, 20}, {820, 200}),
                                 "", SceneStyle::kBodySize, SceneStyle::kSoftText);
    middle.gameObject().setActive(false);
    view.middle = middle;
    view.layout = ui.layout();
    for (std::size_t i = 0; i < scene.tabButtons.size(); ++i) {
        view.tabs[i] = scene.tabButtons[i];
    }
    scene.boardView = view;

    auto& screenView = screen.gameObject().addComponent<ScoreScreenView>();
    screenView.nameText = scene.scoreNameText;
    screenView.bestText = scene.scoreBestText;
    screenView.sendButton = scene.sendButton;
    screenView.sentHint = &sentHint.gameObject();
    screenView.sendHint = sendHint;
    screenView.watchButton = scene.watchBestButton;
    scene.scoreScreen = screen;
}

void connectScoreScreen(GlintwayScene& scene, Menu2D& menu) {
    MenuKeys& keys = *scene.menuKeys;
    ScoresModel& scores = *scene.scores;
    BoardView& board = *scene.boardView;
    scene.nameButton->onClick.subscribe(menu, &Menu2D::ShowKeyboard);
    // Sending or leaving closes the name keyboard, which would stay over the menu.
    scene.sendButton->onClick.subscribe(keys, &MenuKeys::CloseKeyboard);
    scene.sendButton->onClick.subscribe(*scene.upload, &UploadFlow::Ask);
    scene.scoreBackButton->onClick.subscribe(keys, &MenuKeys::CloseKeyboard);
    scene.scoreBackButton->onClick.subscribe(menu, &Menu2D::HideScore);
    scene.watchBestButton->onClick.subscribe(keys, &MenuKeys::CloseKeyboard);
    scene.watchBestButton->onClick.subscribe(*scene.replay, &ReplayController::WatchBest);
    scene.tabButtons[0]->onClick.subscribe(scores, &ScoresModel::ShowColours);
    scene.tabButtons[1]->onClick.subscribe(scores, &ScoresModel::ShowShapes);
    scene.tabButtons[2]->onClick.subscribe(scores, &ScoresModel::ShowDaily);
    scene.retryButton->onClick.subscribe(scores, &ScoresModel::Refresh);
    scene.previousPageButton->onClick.subscribe(board, &BoardView::PreviousPage);
    scene.nextPageButton->onClick.subscribe(board, &BoardView::NextPage);
    for (std::size_t i = 0; i < scene.rowWatchButtons.size(); ++i) {
        scene.rowWatchButtons[i]->onClick.subscribe(keys, &MenuKeys::CloseKeyboard);
        scene.rowWatchButtons[i]->onClick.subscribe(board, &BoardView::WatchRow,
                                                    static_cast<std::int32_t>(i));
    }
    scene.ownWatchButton->onClick.subscribe(keys, &MenuKeys::CloseKeyboard);
    scene.ownWatchButton->onClick.subscribe(scores, &ScoresModel::WatchOwn);
    if (auto* view = scene.scoreScreen->gameObject().getComponent<ScoreScreenView>()) {
        view->replay = scene.replay;
        view->model = scene.scores;
        view->upload = scene.upload;
    }
    board.model = scene.scores;
    board.daily = scene.daily;
    scores.screen = &scene.scoreScreen->gameObject();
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
    // Where the pause button is in a run the player plays.
    engine::Text& tag = ui.label("ReplayTag", *scene.core.hudArea, {0.0f, 1.0f}, {280, 70}, "replay_tag",
                                 44.0f, SceneStyle::kAccent, true, "Replay");
    const Place corner = P::topLeft({24, 40}, {280, 70});
    ui.place(tag.gameObject(), corner, corner);
    tag.gameObject().addComponent<engine::Outline>().effectColor = SceneStyle::kTitleGlow;
    tag.gameObject().setActive(false);
    replay.tag = &tag.gameObject();
    scene.replay = replay;

    // The daily run, with its tag under the pause button; its runs are kept
    // as the day's.
    auto& daily = runs.addComponent<DailyRun>();
    daily.leaderboard = scene.leaderboard;
    engine::Text& dailyTag = ui.label("DailyTag", *scene.core.hudArea, {0.0f, 1.0f}, {460, 64}, "", 38.0f,
                                      SceneStyle::kAccent, true);
    dailyTag.alignment = engine::TextAnchor::MiddleLeft;
    const Place under = P::topLeft({30, 190}, {460, 64});
    ui.place(dailyTag.gameObject(), under, under);
    dailyTag.gameObject().addComponent<engine::Outline>().effectColor = SceneStyle::kTitleGlow;
    dailyTag.gameObject().setActive(false);
    daily.tag = &dailyTag.gameObject();
    daily.tagText = dailyTag;
    if (scene.dailyButton) {
        daily.triesText = scene.dailyButton->gameObject().findChild("Tries")->getComponent<engine::Text>();
    }
    keeper.daily = daily;
    scene.daily = daily;

    auto& scores = runs.addComponent<ScoresModel>();
    scores.leaderboard = scene.leaderboard;
    scores.replay = replay;
    scores.daily = daily;
    scores.runsFolder = options.runsFolder;
    scene.scores = scores;
}

// --- Quit confirmation ---------------------------------------------------------------------

void buildQuitScreen(UiBuilder& ui, GameObject& overlay, GlintwayScene& scene) {
    constexpr glm::vec2 kCard{860, 480};
    UiElement& screen = ui.screen("QuitScreen", overlay);
    GameObject& card = ui.slidingCard("Card", screen, {0.5f, 0.5f}, kCard);
    restBelowBanner(card);
    ui.label("Title", card, on(kCard, 0, 100), {780, 160}, "quit_title", SceneStyle::kHeadingSize,
             SceneStyle::kText, true);
    scene.quitYesButton = ui.button("YesButton", card, on(kCard, -195, -115), {330, SceneStyle::kTapTarget},
                                    "yes", SceneStyle::kPlayColour, Shape::Medium, {-1.0f, 0.0f}, 50.0f);
    scene.quitNoButton = ui.button("NoButton", card, on(kCard, 195, -115), {330, SceneStyle::kTapTarget},
                                   "no", SceneStyle::kNeutral, Shape::Medium, {1.0f, 0.0f}, 50.0f);
    scene.quitScreen = screen;
}

void connectQuitScreen(GlintwayScene& scene, Menu2D& menu) {
    scene.quitYesButton->onClick.subscribe(menu, &Menu2D::Quit);
    scene.quitNoButton->onClick.subscribe(menu, &Menu2D::HideScreen, scene.quitScreen);
}

// --- Rate prompt: three answers, each also closes it -------------------------------------------

void buildRateScreen(UiBuilder& ui, GameObject& overlay, GlintwayScene& scene) {
    constexpr glm::vec2 kCard{900, 860};
    constexpr glm::vec2 kAnswer{620, SceneStyle::kTapTarget};
    UiElement& screen = ui.screen("RateScreen", overlay);
    GameObject& card = ui.slidingCard("Card", screen, {0.5f, 0.5f}, kCard);
    restBelowBanner(card);
    ui.label("Title", card, on(kCard, 0, 350), {820, 110}, "rate_title", SceneStyle::kHeadingSize,
             SceneStyle::kText, true);
    engine::Text& text = ui.label("Text", card, on(kCard, 0, 195), {800, 200}, "rate_text",
                                  SceneStyle::kBodySize, SceneStyle::kSoftText);
    text.minFontSize = 30.0f;
    scene.rateNowButton = ui.button("RateNowButton", card, on(kCard, 0, 10), kAnswer, "rate_now",
                                    SceneStyle::kAccent.withAlpha(1.0f), Shape::Medium, {0.0f, -1.0f}, 50.0f);
    labelOf(*scene.rateNowButton)->color = Color::fromBytes(60, 44, 10);
    scene.rateLaterButton = ui.button("RateLaterButton", card, on(kCard, 0, -155), kAnswer, "rate_later",
                                      SceneStyle::kNeutral, Shape::Medium, {0.0f, -1.0f}, 46.0f);
    scene.rateNeverButton = ui.button("RateNeverButton", card, on(kCard, 0, -320), kAnswer, "rate_never",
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
    constexpr glm::vec2 kCard{900, 660};
    UiElement& screen = ui.screen("MoreGamesScreen", overlay);
    GameObject& card = ui.slidingCard("Card", screen, {0.5f, 0.5f}, kCard);
    restBelowBanner(card);
    ui.label("Title", card, on(kCard, 0, 250), {820, 110}, "more_games", SceneStyle::kHeadingSize,
             SceneStyle::kText, true);
    ui.label("Text", card, on(kCard, 0, 110), {800, 150}, "more_games_text", SceneStyle::kBodySize,
             SceneStyle::kSoftText);
    scene.openStoreButton =
        ui.button("OpenStoreButton", card, on(kCard, 0, -60), {640, SceneStyle::kTapTarget}, "open_store",
                  SceneStyle::kConfirm, Shape::Medium, {0.0f, -1.0f}, 48.0f);
    scene.moreBackButton = ui.button("BackButton", card, on(kCard, 0, -225), {400, SceneStyle::kTapTarget},
                                     "back", SceneStyle::kCancel, Shape::Medium, {0.0f, -1.0f}, 44.0f);
    scene.moreScreen = screen;
}

void connectMoreGamesScreen(GlintwayScene& scene, Menu2D& menu) {
    scene.openStoreButton->onClick.subscribe(menu, &Menu2D::ShowMoreGame);
    scene.moreBackButton->onClick.subscribe(menu, &Menu2D::HideScreen, scene.moreScreen);
}

// --- The send dialog ---------------------------------------------------------------------------

// Its first child is the panel that scales in; the panel holds the message,
// the group shown once a run is accepted, the group shown when it is not (yet)
// and the question's answers (UploadFlow).
UploadWindow& buildUploadDialog(UiBuilder& ui, GameObject& overlay, GlintwayScene& scene) {
    GameObject& window = ui.fill("UploadWindow", overlay);
    ui.shade(window, SceneStyle::kShade);
    auto& uploadWindow = window.addComponent<UploadWindow>();
    constexpr glm::vec2 kPanel{840, 460};
    GameObject& panel = ui.element("Panel", window, {0.5f, 0.5f}, kPanel, kBelowBanner);
    ui.card(panel, Color::fromBytes(48, 56, 96), 44.0f);
    auto& edge = panel.addComponent<engine::Outline>();
    edge.effectColor = SceneStyle::kCardEdge;
    edge.effectDistance = {3.0f, 3.0f};
    panel.transform().setLocalScale({0.0f, 0.0f, 0.0f});
    engine::Text& message = ui.label("Message", panel, on(kPanel, 0, 95), {760, 170}, "",
                                     SceneStyle::kBodySize, SceneStyle::kText, true);
    message.minFontSize = 28.0f;
    GameObject& done = ui.fill("Done", panel);
    scene.uploadOkButton = ui.button("OkButton", done, on(kPanel, 0, -130), {360, SceneStyle::kTapTarget},
                                     "ok", SceneStyle::kConfirm, Shape::Medium, {0.0f, -1.0f}, 48.0f);
    done.setActive(false);
    GameObject& later = ui.fill("Later", panel);
    scene.uploadCloseButton =
        ui.button("CloseButton", later, on(kPanel, 0, -130), {360, SceneStyle::kTapTarget}, "ok",
                  SceneStyle::kCancel, Shape::Medium, {0.0f, -1.0f}, 48.0f);
    later.setActive(false);
    GameObject& ask = ui.fill("Ask", panel);
    scene.uploadYesButton =
        ui.button("YesButton", ask, on(kPanel, -190, -130), {340, SceneStyle::kTapTarget}, "send_score",
                  SceneStyle::kConfirm, Shape::Medium, {-1.0f, 0.0f}, 44.0f);
    scene.uploadNoButton = ui.button("NoButton", ask, on(kPanel, 190, -130), {340, SceneStyle::kTapTarget},
                                     "no", SceneStyle::kCancel, Shape::Medium, {1.0f, 0.0f}, 44.0f);
    window.setActive(false);
    return uploadWindow;
}

void connectUploadDialog(GlintwayScene& scene) {
    UploadFlow& upload = *scene.upload;
    scene.uploadYesButton->onClick.subscribe(upload, &UploadFlow::Confirm);
    scene.uploadNoButton->onClick.subscribe(upload, &UploadFlow::Close);
    scene.uploadOkButton->onClick.subscribe(upload, &UploadFlow::Close);
    scene.uploadCloseButton->onClick.subscribe(upload, &UploadFlow::Close);
}

// --- Name keyboard -------------------------------------------------------------------------------
//
// Keys of at least the tap target on a side. A portrait phone has room for
// eight of them across, so there the keys run in alphabetical order, eight a
// row; a landscape screen takes the usual ten-column rows.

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

void addLetterKeys(UiBuilder& ui, GameObject& keys, Keyboard& keyboard) {
    // Landscape: the keyboard rows as printed on keys; portrait: the same
    // symbols in alphabetical order, eight a row, digits last.
    const std::array<std::string, 4> rows = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const std::array<float, 4> indent = {0.0f, 0.0f, 0.5f, 1.5f};
    const std::string portraitOrder = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const std::string symbol(1, rows[r][c]);
            const auto at = static_cast<int>(portraitOrder.find(rows[r][c]));
            const Place portrait = kPortraitKeys.key(static_cast<float>(at % 8), at / 8);
            const Place landscape =
                kLandscapeKeys.key(indent[r] + static_cast<float>(c), static_cast<int>(r));
            engine::Button& b = key(ui, keys, symbol, portrait, landscape, SceneStyle::kKey);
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
}

// Shift and backspace: beside the digits 6-9 (portrait), flanking the last
// letter row (landscape); then a space bar and OK.
void addActionKeys(UiBuilder& ui, GameObject& keys, Keyboard& keyboard, GlintwayScene& scene) {
    engine::Button& shift = key(ui, keys, "shift", kPortraitKeys.key(4, 4, 2),
                                kLandscapeKeys.key(0.05f, 3, 1.4f), SceneStyle::kKeyAction);
    GameObject& picture = ui.element("Picture", shift.gameObject(), {0.5f, 0.5f}, {72, 72});
    auto& arrow = picture.addComponent<engine::Image>();
    arrow.sprite = SceneStyle::kShiftIcon;
    arrow.color = Keyboard::kNormalColor;
    arrow.raycastTarget = false;
    shift.onClick.subscribe(keyboard, &Keyboard::ShiftPress);

    engine::Button& back = key(ui, keys, "backspace", kPortraitKeys.key(6, 4, 2),
                               kLandscapeKeys.key(8.55f, 3, 1.4f), SceneStyle::kKeyAction);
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
    scene.keyboardOkButton = ok;
}

void buildNameKeyboard(UiBuilder& ui, GameObject& overlay, GlintwayScene& scene) {
    // Behind the keyboard, over the rest: a tap there puts the keyboard away.
    GameObject& shade = ui.fill("KeyboardShade", overlay);
    ui.shade(shade, SceneStyle::kShade.withAlpha(0.45f));
    scene.keyboardShade = shade;
    shade.setActive(false);

    // Anchored at the bottom edge with its pivot at its centre: the keyboard
    // slides itself between half its height below the edge and on screen.
    GameObject& panel = ui.element("Keyboard", overlay, {0.5f, 0.0f}, kPortraitKeys.panel,
                                   {0.0f, -kPortraitKeys.panel.y * 0.5f});
    ui.card(panel, SceneStyle::kKeyboardPanel, 0.0f);
    auto& keyboard = panel.addComponent<Keyboard>();
    scene.keyboard = keyboard;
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
    scene.keyboardShade->addComponent<engine::Button>().onClick.subscribe(*scene.menuKeys,
                                                                          &MenuKeys::CloseKeyboard);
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
    upload.scores = scene.scores;
    upload.leaderboard = scene.leaderboard;
    scene.upload = upload;
    auto& names = flows.addComponent<NameEntry>();
    names.keyboard = scene.keyboard;
    names.capScreen = engine::Ref<engine::Component>(scene.capScreen.get());
    scene.nameEntry = names;
    upload.names = names;
    auto& keys = flows.addComponent<MenuKeys>();
    keys.menu = menu;
    keys.keyboard = scene.keyboard;
    keys.upload = upload;
    keys.playButton = core.playColorButton;
    keys.replayButton = core.replayButton;
    keys.menuButton = core.menuButton;
    keys.quitYesButton = scene.quitYesButton;
    keys.keyboardShade = scene.keyboardShade;
    scene.menuKeys = keys;
    scene.sound->typingPanel = &scene.keyboard->gameObject();
    flows.addComponent<GateSparks>();
    auto& results = flows.addComponent<RunResults>();
    results.newBestText = core.newBestText;
    scene.runResults = results;
}

// --- Pause: the HUD's button and the overlay above the menus -------------------------------------------

void buildPauseOverlay(UiBuilder& ui, PauseController& pause, GlintwayScene& scene) {
    // A thumb-sized round button in the run's top left corner.
    const Place corner = P::topLeft({24, 24}, {150, 150});
    engine::Button& button =
        ui.placedButton("PauseButton", *scene.core.hudArea, corner, corner, "",
                        SceneStyle::kNeutral.withAlpha(0.85f), Shape::Round, {-1.0f, 0.0f});
    GameObject& icon = ui.element("Icon", button.gameObject(), {0.5f, 0.5f}, {70, 70});
    auto& bars = icon.addComponent<engine::Image>();
    bars.sprite = SceneStyle::kPauseIcon;
    bars.raycastTarget = false;
    button.onClick.subscribe(pause, &PauseController::Pause);
    scene.pauseButton = button;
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
    ui.place(title.gameObject(), P::centre({0, 250}, {1000, 180}), P::centre({0, 250}, {1000, 180}));
    engine::Text& hint = ui.label("Hint", area, {0.5f, 0.5f}, {1000, 90}, "tap_to_resume",
                                  SceneStyle::kBodySize, SceneStyle::kSoftText);
    ui.place(hint.gameObject(), P::centre({0, 125}, {1000, 90}), P::centre({0, 125}, {1000, 90}));
    const Place go = P::centre({0, -60}, {600, 150});
    scene.pauseResumeButton = ui.placedButton("ResumeButton", area, go, go, "resume", SceneStyle::kConfirm,
                                              Shape::Large, {0.0f, -1.0f}, 56.0f);
    const Place leave = P::centre({0, -245}, {420, SceneStyle::kTapTarget});
    scene.pauseMenuButton = ui.placedButton("PauseMenuButton", area, leave, leave, "menu",
                                            SceneStyle::kCancel, Shape::Medium, {0.0f, -1.0f}, 48.0f);
    overlay.setActive(false);
    pause.overlay = overlay;
    pause.sound = scene.sound;
    resume.onClick.subscribe(pause, &PauseController::Resume);
    scene.pauseResumeButton->onClick.subscribe(pause, &PauseController::Resume);
    scene.pauseMenuButton->onClick.subscribe(pause, &PauseController::Menu);
    scene.pause = pause;
    scene.pauseOverlay = overlay;
}

// --- First-run help and the "Next" badge in the run's HUD ------------------------------------------------

RunHelp::Swatch swatch(UiBuilder& ui, GameObject& parent, const std::string& name, glm::vec2 anchor,
                       float size) {
    GameObject& object = ui.element(name, parent, anchor, {size, size});
    auto& image = object.addComponent<engine::Image>();
    image.raycastTarget = false;
    image.preserveAspect = true;
    engine::Text& symbol = ui.fillLabel("Symbol", object, "", size * 0.6f, Color::white, true);
    auto& edge = symbol.gameObject().addComponent<engine::Outline>();
    edge.effectColor = SceneStyle::kTitleGlow.withAlpha(0.8f);
    edge.effectDistance = {2.0f, -2.0f};
    return {image, symbol};
}

void buildRunHelp(UiBuilder& ui, World& world, GlintwayScene& scene) {
    GameObject& hud = *scene.core.hudArea;
    auto& help = world.createObject("RunHelp").addComponent<RunHelp>();
    constexpr glm::vec2 kOrder{460, 116};
    GameObject& order = ui.placed("HelpOrder", hud, P::fromBottom(0, 262, kOrder),
                                  P::at({0.0f, 0.0f}, {0.0f, 0.0f}, {40, 30}, kOrder));
    ui.card(order, SceneStyle::kCard.withAlpha(0.6f), 58.0f);
    for (int i = 0; i < 3; ++i) {
        const float x = 65.0f + 165.0f * static_cast<float>(i);
        help.orderSwatches[static_cast<std::size_t>(i)] =
            swatch(ui, order, "Step" + std::to_string(i), {x / kOrder.x, 0.5f}, 88.0f);
        if (i < 2) {
            GameObject& arrow = ui.element("Arrow", order, {(x + 82.5f) / kOrder.x, 0.5f}, {52, 52});
            auto& a = arrow.addComponent<engine::Image>();
            a.sprite = SceneStyle::kArrowIcon;
            a.color = SceneStyle::kSoftText;
            a.raycastTarget = false;
        }
    }
    help.order = order;
    order.setActive(false);

    constexpr glm::vec2 kNext{320, 110};
    GameObject& next =
        ui.placed("HelpNext", hud, P::fromBottom(0, 24, kNext), P::bottomRight({40, 30}, kNext));
    ui.card(next, SceneStyle::kCard.withAlpha(0.6f), 55.0f);
    engine::Text& label =
        ui.label("Label", next, {0.36f, 0.5f}, {180, 80}, "next", 44.0f, SceneStyle::kSoftText, true);
    label.bestFit = true;
    help.nextSwatch = swatch(ui, next, "Swatch", {0.78f, 0.5f}, 80.0f);
    help.next = next;
    next.setActive(false);
    scene.runHelp = help;
}

// --- Toasts and the "get ready" sign --------------------------------------------------------------------

// What a player does that has no other sign: sound off and on, a screenshot
// saved, a link opened or not; and what the leaderboard has to tell outside
// the send window.
void connectToasts(GlintwayScene& scene) {
    Toasts& toasts = *scene.toasts;
    scene.sound->toasts = toasts;
    if (CapScreen* cap = scene.capScreen.get()) {
        cap->saved.subscribe(toasts, &Toasts::ScreenshotSaved);
    }
    toasts.world().application().urlOpened.subscribe(toasts, &Toasts::UrlOpened);
    if (LeaderboardClient* client = scene.leaderboard ? scene.leaderboard->get() : nullptr) {
        toasts.listenTo(*client);
    }
}

void buildToasts(UiBuilder& ui, GlintwayScene& scene) {
    GameObject& canvas = ui.canvas("ToastCanvas", 30);
    auto& toasts = canvas.addComponent<Toasts>();
    GameObject& area = ui.area("ToastArea", canvas);
    const Place place = P::fromTop(0, 260, {920, 110});
    GameObject& pill = ui.placed("Toast", area, place, place);
    ui.card(pill, SceneStyle::kCard.withAlpha(0.92f), 55.0f).raycastTarget = false;
    auto& group = pill.addComponent<engine::CanvasGroup>();
    group.blocksRaycasts = false;
    engine::Text& label = ui.fillLabel("Text", pill, "", 46.0f, SceneStyle::kText, true);
    label.gameObject().getComponent<engine::RectTransform>()->sizeDelta = {-48.0f, 0.0f};
    toasts.group = group;
    toasts.label = label;
    pill.setActive(false);
    scene.toasts = toasts;
}

void buildGetReady(UiBuilder& ui, GlintwayScene& scene) {
    GameObject& area = ui.area("GetReadyArea", *scene.core.canvas);
    auto& ready = area.addComponent<GetReady>();
    engine::Text& label = ui.label("GetReady", area, {0.5f, 0.5f}, {900, 170}, "get_ready", 110.0f,
                                   SceneStyle::kText, true, "Get ready");
    label.gameObject().addComponent<engine::Outline>().effectColor = SceneStyle::kTitleGlow;
    label.gameObject().setActive(false);
    ready.label = label.gameObject();
    scene.getReady = ready;
}

// --- What the house ads promote --------------------------------------------------------------------------

// The banner's button acts only where a play button could be pressed: the
// main menu with nothing open over it, or the game-over panel.
bool bannerMayAct(const GameManager& game) {
    return game.gameState == GameManager::GameState::over ||
           ((game.gameState == GameManager::GameState::menu ||
             game.gameState == GameManager::GameState::exit) &&
            Menu2D::CanClick() && !game.isPlayPending());
}

void buildHouseOffers(World& world, GlintwayScene& scene) {
    auto& offers = world.createObject("HouseAdOffers").addComponent<HouseAdOffers>();
    const engine::Ref<GameManager> game = scene.core.gameManager;
    const engine::Ref<ReplayController> replay = scene.replay;
    // A run in a mode, from the menu or straight from the game over.
    const auto play = [game](bool colours) {
        GameManager* g = game.get();
        if (g == nullptr) {
            return;
        }
        if (g->gameState == GameManager::GameState::over) {
            g->colorMode = colours;
            g->OnPlayAgainClicked();
        } else if (colours) {
            g->OnPlayColorClicked();
        } else {
            g->OnPlayFormClicked();
        }
    };
    const auto when = [game](bool forCard, auto&& test) {
        const GameManager* g = game.get();
        return g != nullptr && (forCard || bannerMayAct(*g)) && test();
    };
    const auto learnt = [](bool colours) {
        return RunHelp::learnt(World::current().preferences(), colours);
    };
    // The other mode, for a player who has learnt one but not it.
    offers.add({"shapes", "offer_shapes_title", "offer_shapes_text", "offer_shapes_action",
                [=](bool forCard) { return when(forCard, [&] { return learnt(true) && !learnt(false); }); },
                [=] {
                    play(false);
                }});
    offers.add({"colours", "offer_colours_title", "offer_colours_text", "offer_colours_action",
                [=](bool forCard) { return when(forCard, [&] { return learnt(false) && !learnt(true); }); },
                [=] {
                    play(true);
                }});
    offers.add({"watch_best", "offer_watch_title", "offer_watch_text", "offer_watch_action",
                [=](bool forCard) {
                    return when(forCard, [&] { return replay.get() != nullptr && replay->hasBest(); });
                },
                [replay] {
                    if (ReplayController* r = replay.get()) {
                        r->WatchBest();
                    }
                }});
    // The day's run, for a player who has not tried it today.
    const engine::Ref<DailyRun> daily = scene.daily;
    offers.add({"daily", "offer_daily_title", "offer_daily_text", "offer_daily_action",
                [=](bool forCard) {
                    return when(forCard, [&] { return daily.get() != nullptr && daily->triesToday() == 0; });
                },
                [game, daily] {
                    GameManager* g = game.get();
                    DailyRun* d = daily.get();
                    if (g == nullptr || d == nullptr) {
                        return;
                    }
                    if (g->gameState == GameManager::GameState::over) {
                        g->OnReplayClicked(); // back to the menu, where the day's track is laid
                    }
                    d->Play();
                }});
    // After a game over there is always one more run to offer.
    offers.add({"again", "offer_again_title", "offer_again_text", "offer_again_action",
                [](bool forCard) { return forCard; },
                [=] {
                    if (const GameManager* g = game.get()) {
                        play(g->colorMode);
                    }
                }});
    offers.promote();
    scene.houseOffers = offers;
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
        // The weight back, evenly: an edge of the text's own colour a
        // fiftieth of its size wide (a heading with a glow keeps its glow).
        if (object.getComponent<engine::Outline>() == nullptr) {
            auto& weight = object.addComponent<engine::Outline>();
            weight.effectColor = text->color;
            const float d = text->fontSize * 0.02f;
            weight.effectDistance = {d, d};
        }
    }
    for (std::size_t i = 0; i < object.childCount(); ++i) {
        unboldHeadings(object.child(i));
    }
}

// Chinese headings without the synthetic bold, which at title sizes runs the
// strokes of dense characters together, and without looking thin either.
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
    UiBuilder ui(world, true, scene.core.layout.get());
    buildServices(world, scene, options);
    addRunExtras(world, scene.core);
    buildMainMenu(ui, *scene.core.menuArea, scene);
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
    buildRunHelp(ui, world, scene);
    buildGetReady(ui, scene);
    buildToasts(ui, scene);
    connectToasts(scene);
    buildHouseOffers(world, scene);
    if (options.autoplay) {
        addAutoplay(world, scene, options);
    }
    unboldChineseHeadings(world);
    return scene;
}

} // namespace glintway
