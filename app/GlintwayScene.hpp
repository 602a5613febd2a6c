#pragma once

#include "app/AdAutoCloser.hpp"
#include "app/BoardView.hpp"
#include "app/ColorBlindAid.hpp"
#include "app/DailyRun.hpp"
#include "app/GameplayScene.hpp"
#include "app/GetReady.hpp"
#include "app/HouseAdOffers.hpp"
#include "app/MenuKeys.hpp"
#include "app/NameEntry.hpp"
#include "app/PauseController.hpp"
#include "app/ReplayController.hpp"
#include "app/RunHelp.hpp"
#include "app/RunKeeper.hpp"
#include "app/RunResults.hpp"
#include "app/ScoresModel.hpp"
#include "app/SoundToggle.hpp"
#include "app/Toasts.hpp"
#include "app/UploadFlow.hpp"
#include "engine/Button.hpp"
#include "engine/HttpClient.hpp"
#include "engine/Ref.hpp"
#include "engine/Text.hpp"
#include "engine/World.hpp"
#include "game/AutoPlayer.hpp"
#include "services/AdmobScript.hpp"
#include "services/LeaderboardService.hpp"
#include "services/TalkingDataScript.hpp"
#include "ui/CapScreen.hpp"
#include "ui/Keyboard.hpp"
#include "ui/Menu2D.hpp"
#include "ui/UiElement.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace glintway {

// The whole game as a player gets it: the run (GameplayScene) with every
// label localised, the menu controller and its screens (score screen with the
// name keyboard and the send dialog, quit confirmation, rate prompt, more
// games), sharing, store links and badges, screenshots, analytics, the house
// ads, the leaderboard (its boards on the score screen, sending, watching
// runs, the daily run), and the extras around them: pause, mute, the
// colour-blind aid and the Escape key. build() needs the settings loaded and
// the system language set.
struct GlintwayScene {
    struct Options {
        // The house ads (banner and interstitial); off: no advertising
        // component at all.
        bool ads = true;
        // Let the game play itself (with the interstitial closed after a second).
        bool autoplay = false;
        bool autoplayColorMode = true;
        std::optional<std::int32_t> missAfter;
        // Autoplay stops giving play commands after this many runs; 0: never.
        std::int32_t runs = 0;
        // Where finished runs are kept (the best of each mode, the last
        // ones); empty: nowhere.
        std::string runsFolder;
        // Leaving a replay ends the game (--replay).
        bool quitAfterReplay = false;
        // The leaderboard server (checked by LeaderboardUrl::check);
        // empty: local only. Its player and outbox live in `leaderboardFolder`
        // (empty: in memory), and `http` carries its requests.
        std::string leaderboardUrl;
        std::string leaderboardFolder;
        std::shared_ptr<engine::HttpClient> http;
    };

    GameplayScene core;

    // The menu object: OvGlobals and Menu2D.
    engine::Ref<Menu2D> menu;
    engine::Ref<UiElement> scoreScreen;
    engine::Ref<UiElement> quitScreen;
    engine::Ref<UiElement> rateScreen;
    engine::Ref<UiElement> moreScreen;
    engine::Ref<Keyboard> keyboard;
    engine::Ref<UploadFlow> upload;
    engine::Ref<NameEntry> nameEntry;
    engine::Ref<MenuKeys> menuKeys;
    engine::Ref<PauseController> pause;
    engine::Ref<SoundToggle> sound;
    engine::Ref<ColorBlindAid> colorBlindAid;
    engine::Ref<RunResults> runResults;
    engine::Ref<CapScreen> capScreen;
    engine::Ref<AdmobScript> ads;
    engine::Ref<TalkingDataScript> analytics;
    engine::Ref<AutoPlayer> autoPlayer;
    engine::Ref<AdAutoCloser> adCloser;
    engine::Ref<RunKeeper> runKeeper;
    engine::Ref<ReplayController> replay;
    engine::Ref<LeaderboardService> leaderboard;
    engine::Ref<ScoresModel> scores;
    engine::Ref<BoardView> boardView;
    engine::Ref<DailyRun> daily;

    // Main menu.
    engine::Ref<engine::Button> scoresButton;
    engine::Ref<engine::Button> rateButton;
    engine::Ref<engine::Button> moreButton;
    engine::Ref<engine::Button> facebookButton;
    engine::Ref<engine::Button> twitterButton;
    engine::Ref<engine::Button> vkButton;
    engine::Ref<engine::Button> soundButton;
    engine::Ref<engine::Button> colorBlindButton;
    engine::Ref<engine::Button> quitButton;
    engine::Ref<engine::Button> dailyButton;
    engine::Ref<engine::GameObject> rateBadge;
    engine::Ref<engine::GameObject> moreBadge;
    // Screens.
    engine::Ref<engine::Button> nameButton;
    engine::Ref<engine::Button> sendButton;
    engine::Ref<engine::Button> scoreBackButton;
    engine::Ref<engine::Button> watchBestButton;
    engine::Ref<engine::Button> uploadYesButton;
    engine::Ref<engine::Button> uploadNoButton;
    // OK once a run is accepted; the other once it is queued or refused.
    engine::Ref<engine::Button> uploadOkButton;
    engine::Ref<engine::Button> uploadCloseButton;
    // The Scores screen's tabs (Colours, Shapes, Daily), "Try again", the
    // board's page buttons, and its rows (each watches its run when
    // clicked: the page's rows in order, then the player's own row).
    std::array<engine::Ref<engine::Button>, 3> tabButtons;
    engine::Ref<engine::Button> retryButton;
    engine::Ref<engine::Button> previousPageButton;
    engine::Ref<engine::Button> nextPageButton;
    std::vector<engine::Ref<engine::Button>> rowWatchButtons;
    engine::Ref<engine::Button> ownWatchButton;
    engine::Ref<engine::Button> quitYesButton;
    engine::Ref<engine::Button> quitNoButton;
    engine::Ref<engine::Button> rateNowButton;
    engine::Ref<engine::Button> rateLaterButton;
    engine::Ref<engine::Button> rateNeverButton;
    engine::Ref<engine::Button> openStoreButton;
    engine::Ref<engine::Button> moreBackButton;
    engine::Ref<engine::Button> keyboardOkButton;
    engine::Ref<engine::GameObject> pauseOverlay;
    engine::Ref<engine::Button> pauseButton;
    engine::Ref<engine::Button> pauseResumeButton;
    engine::Ref<engine::Button> pauseMenuButton;
    engine::Ref<engine::GameObject> keyboardShade;
    engine::Ref<RunHelp> runHelp;
    engine::Ref<GetReady> getReady;
    engine::Ref<Toasts> toasts;
    // What the house card and banner promote (more offers join with add()).
    engine::Ref<HouseAdOffers> houseOffers;
    engine::Ref<engine::Text> scoreBestText;
    engine::Ref<engine::Text> scoreNameText;

    [[nodiscard]] static GlintwayScene build(engine::World& world, const Options& options);
};

} // namespace glintway
