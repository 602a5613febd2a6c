#include "app/GlintwayScene.hpp"

#include "services/HouseAdsSdk.hpp"

#include "app/ColorSymbol.hpp"
#include "app/GateSparks.hpp"
#include "app/GetReady.hpp"
#include "app/HouseAdOffers.hpp"
#include "app/RunHelp.hpp"
#include "app/SceneStyle.hpp"
#include "app/Toasts.hpp"
#include "app/UiBuilder.hpp"
#include "app/screens/ScreenParts.hpp"
#include "engine/CanvasGroup.hpp"
#include "engine/Image.hpp"
#include "engine/Outline.hpp"
#include "engine/RectTransform.hpp"
#include "engine/TextMesh.hpp"
#include "game/gemHover.hpp"
#include "game/gemRotate.hpp"
#include "game/gemScript.hpp"
#include "services/GameSettings.hpp"
#include "services/OvGlobals.hpp"
#include "services/Sys.hpp"

#include <string>

namespace glintway {

// Each screen is built and wired in its own file (app/screens/); what is not
// a screen (the services, the runs kept, the flows between the screens, the
// run's help, toasts and house ads) is built below. build() calls them in the
// order the scene needs (creation order is frame order, and later siblings
// draw over earlier ones). A screen's buttons are connected once the
// components they call exist: the menu flows are made after the screens.

namespace {

using engine::Color;
using engine::GameObject;
using engine::World;
using Shape = UiBuilder::ButtonShape;

using P = Place;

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
        auto& ads = world.createObject("Ads").addComponent<AdmobScript>();
        scene.ads = ads;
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

// --- Runs kept and replays, with the run's "Replay" tag ---------------------------------------

// A run's link lives on the leaderboard's own host: "https://HOST[:PORT]".
std::string linkBase(const std::string& url) {
    std::string base = url;
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base;
}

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
    // Whose run it is while it plays, and its end's panel.
    scene.watchScreen = WatchScreen::build(ui, *scene.core.canvas, *scene.core.hudArea);
    const WatchScreen& watch = scene.watchScreen;
    replay.watchLine = watch.watchLine;
    replay.leaveHint = watch.leaveHint;
    replay.panel = watch.panel;
    replay.nameText = watch.nameText;
    replay.boardText = watch.boardText;
    replay.scoreText = watch.scoreText;
    replay.backLabel = ScreenParts::labelOf(*watch.backButton);
    replay.shareButton = watch.shareButton->gameObject().parent();
    replay.linkBase = linkBase(options.leaderboardUrl);
    watch.againButton->onClick.subscribe(replay, &ReplayController::WatchAgain);
    watch.backButton->onClick.subscribe(replay, &ReplayController::Back);
    watch.shareButton->onClick.subscribe(replay, &ReplayController::ShareRun);
    GameManager& game = *scene.core.gameManager;
    game.panelAfterReplay = false;
    game.replayOver.subscribe(replay, &ReplayController::OnReplayOver);
    if (!options.watchRunId.empty()) {
        auto& link = runs.addComponent<RunLink>();
        link.runId = options.watchRunId;
        link.leaderboard = scene.leaderboard;
        link.replay = replay;
        scene.runLink = link;
    }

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
    daily.triesText = scene.mainMenu.dailyTries();
    keeper.daily = daily;
    scene.daily = daily;
    scene.core.gameManager->playingAgain.subscribe(daily, &DailyRun::OnPlayingAgain);
    auto& tickets = runs.addComponent<RunTickets>();
    tickets.leaderboard = scene.leaderboard;
    tickets.daily = daily;
    scene.runTickets = tickets;

    auto& scores = runs.addComponent<ScoresModel>();
    scores.leaderboard = scene.leaderboard;
    scores.replay = replay;
    scores.daily = daily;
    scores.runsFolder = options.runsFolder;
    scene.scores = scores;
}

// --- The menu controller and the flows around its screens -----------------------------------------

void connectMenuController(Menu2D& menu, const GlintwayScene& scene) {
    menu.m_Score = scene.scoresScreen.screen;
    menu.m_Quit = scene.quitScreen.screen;
    menu.m_RateGame = scene.rateScreen.screen;
    menu.m_MoreGame = scene.moreGamesScreen.screen;
    menu.keyboard = scene.nameKeyboard.keyboard;
    menu.uploadWindow = scene.uploadDialog.window;
    menu.btnSend = scene.scoresScreen.sendButton;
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
    names.keyboard = scene.nameKeyboard.keyboard;
    names.capScreen = engine::Ref<engine::Component>(scene.capScreen.get());
    scene.nameEntry = names;
    upload.names = names;
    auto& keys = flows.addComponent<MenuKeys>();
    keys.menu = menu;
    keys.keyboard = scene.nameKeyboard.keyboard;
    keys.upload = upload;
    keys.playButton = core.playColorButton;
    keys.replayButton = core.replayButton;
    keys.menuButton = core.menuButton;
    keys.quitYesButton = scene.quitScreen.yesButton;
    keys.keyboardShade = scene.nameKeyboard.shade;
    scene.menuKeys = keys;
    scene.sound->typingPanel = &scene.nameKeyboard.keyboard->gameObject();
    flows.addComponent<GateSparks>();
    auto& results = flows.addComponent<RunResults>();
    results.newBestText = core.newBestText;
    results.scoreText = core.gameOverScoreText;
    results.bestText = core.gameOverBestScoreText;
    results.bestLabel = core.gameOverBestLabel;
    results.missText = core.missText;
    results.hudScore = core.scoreText;
    results.daily = scene.daily;
    results.runsFolder = scene.runsFolder;
    scene.runResults = results;
    GameManager& game = *core.gameManager;
    // The card's best is the run's kind's, written by the results.
    game.gameOverBestScoreText.reset();
    game.missed.subscribe(results, &RunResults::OnMissed);
    HapticFeedback& haptics = *scene.haptics;
    game.missed.subscribe(haptics, &HapticFeedback::OnMissed);
    results.bestPassed.subscribe(haptics, &HapticFeedback::OnBestPassed);
    if (AdmobScript* ads = scene.ads.get()) {
        auto& cadence = flows.addComponent<AdCadence>();
        cadence.ads = *ads;
        cadence.results = results;
        scene.adCadence = cadence;
    }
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
    // Over everything, the house ads too: a toast is gone in a moment.
    GameObject& canvas = ui.canvas("ToastCanvas", HouseAdsSdk::kCardSortOrder + 2);
    auto& toasts = canvas.addComponent<Toasts>();
    GameObject& area = ui.area("ToastArea", canvas);
    // Clear of the menu's labels: over the banner at the top (and a little
    // below it), up to three lines (a run's link in full).
    const Place top = P::fromTop(0, -SceneStyle::kBannerHeight + 4.0f, {1040, 190});
    GameObject& pill = ui.placed("Toast", area, top, top);
    ui.card(pill, SceneStyle::kCard.withAlpha(0.94f), 48.0f).raycastTarget = false;
    auto& group = pill.addComponent<engine::CanvasGroup>();
    group.blocksRaycasts = false;
    engine::Text& label = ui.fillLabel("Text", pill, "", 56.0f, SceneStyle::kText, false);
    label.wrap = true;
    label.gameObject().getComponent<engine::RectTransform>()->sizeDelta = {-48.0f, -12.0f};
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
    // The game's own autoplayer is a tool: its runs say so in their records.
    player.marksRuns = true;
    scene.autoPlayer = player;
    scene.adCloser = player.gameObject().addComponent<AdAutoCloser>();
}

} // namespace

GlintwayScene GlintwayScene::build(World& world, const Options& options) {
    GlintwayScene scene;
    scene.runsFolder = options.runsFolder;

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
    scene.mainMenu = MenuScreen::build(ui, *scene.core.menuArea);
    // The settings panel, on a canvas of its own above the run's.
    GameObject& settingsCanvas = ui.canvas("SettingsCanvas", 10);
    scene.settingsScreen = SettingsScreen::build(ui, settingsCanvas);
    const MenuScreen::Settings settings = scene.mainMenu.addSettings(world, scene.settingsScreen);
    scene.sound = settings.sound;
    scene.colorBlindAid = settings.colorBlindAid;
    scene.haptics = settings.haptics;
    scene.language = settings.language;
    buildReplays(ui, world, scene, options);

    // The screens of the menu controller, above the run's canvas.
    GameObject& overlay = ui.canvas("MenuCanvas", 10);
    scene.scoresScreen = ScoresScreen::build(ui, overlay);
    scene.quitScreen = QuitScreen::build(ui, overlay);
    scene.rateScreen = RateScreen::build(ui, overlay);
    scene.moreGamesScreen = MoreGamesScreen::build(ui, overlay);
    scene.uploadDialog = UploadScreen::build(ui, overlay);
    scene.nameKeyboard = KeyboardScreen::build(ui, overlay);
    connectMenuController(menu, scene);
    buildMenuFlows(world, menu, scene);

    scene.mainMenu.connect(menu, scene.moreGamesScreen.screen, *scene.daily);
    scene.scoresScreen.connect(
        {menu, *scene.menuKeys, *scene.scores, *scene.upload, scene.replay, scene.daily});
    scene.replay->scores = scene.scores;
    scene.replay->board = scene.scoresScreen.board;
    scene.uploadDialog.connect(*scene.upload);
    scene.nameKeyboard.connect(*scene.nameEntry, *scene.menuKeys);
    scene.quitScreen.connect(menu);
    scene.settingsScreen.connect(menu);
    scene.rateScreen.connect(menu);
    scene.moreGamesScreen.connect(menu);

    scene.pauseScreen = PauseScreen::build(ui, *scene.core.hudArea, pause, scene.sound);
    scene.pause = pause;
    buildRunHelp(ui, world, scene);
    buildGetReady(ui, scene);
    buildToasts(ui, scene);
    connectToasts(scene);
    buildHouseOffers(world, scene);
    if (options.autoplay) {
        addAutoplay(world, scene, options);
    }
    return scene;
}

} // namespace glintway
