#pragma once

#include "app/AdAutoCloser.hpp"
#include "app/AdCadence.hpp"
#include "app/ColorBlindAid.hpp"
#include "app/DailyRun.hpp"
#include "app/GameplayScene.hpp"
#include "app/GetReady.hpp"
#include "app/HapticFeedback.hpp"
#include "app/HouseAdOffers.hpp"
#include "app/MenuKeys.hpp"
#include "app/NameEntry.hpp"
#include "app/PauseController.hpp"
#include "app/ReplayController.hpp"
#include "app/RunHelp.hpp"
#include "app/RunKeeper.hpp"
#include "app/RunLink.hpp"
#include "app/RunResults.hpp"
#include "app/RunTickets.hpp"
#include "app/ScoresModel.hpp"
#include "app/SoundToggle.hpp"
#include "app/Toasts.hpp"
#include "app/UploadFlow.hpp"
#include "app/screens/KeyboardScreen.hpp"
#include "app/screens/MenuScreen.hpp"
#include "app/screens/MoreGamesScreen.hpp"
#include "app/screens/PauseScreen.hpp"
#include "app/screens/QuitScreen.hpp"
#include "app/screens/RateScreen.hpp"
#include "app/screens/ScoresScreen.hpp"
#include "app/screens/SettingsScreen.hpp"
#include "app/screens/UploadScreen.hpp"
#include "app/screens/WatchScreen.hpp"
#include "engine/HttpClient.hpp"
#include "engine/Ref.hpp"
#include "engine/World.hpp"
#include "game/AutoPlayer.hpp"
#include "services/AdmobScript.hpp"
#include "services/LeaderboardService.hpp"
#include "services/TalkingDataScript.hpp"
#include "ui/CapScreen.hpp"
#include "ui/Menu2D.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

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
        // A run of the leaderboard to watch once the game is up (a run link).
        std::string watchRunId;
    };

    GameplayScene core;

    // --- What crosses screens ------------------------------------------------
    // The menu object: OvGlobals and Menu2D.
    engine::Ref<Menu2D> menu;
    engine::Ref<LeaderboardService> leaderboard;
    engine::Ref<CapScreen> capScreen;
    engine::Ref<TalkingDataScript> analytics;
    engine::Ref<AdmobScript> ads;
    // Runs kept, replays, the daily run and the Scores screen's model.
    engine::Ref<RunKeeper> runKeeper;
    engine::Ref<ReplayController> replay;
    engine::Ref<RunLink> runLink;
    engine::Ref<DailyRun> daily;
    // The leaderboard's run tickets, fetched ahead and taken by Play.
    engine::Ref<RunTickets> runTickets;
    engine::Ref<ScoresModel> scores;
    // The flows around the screens: sending, the name, the keys of the menus.
    engine::Ref<UploadFlow> upload;
    engine::Ref<NameEntry> nameEntry;
    engine::Ref<MenuKeys> menuKeys;
    engine::Ref<RunResults> runResults;
    engine::Ref<HapticFeedback> haptics;
    engine::Ref<LanguageSetting> language;
    engine::Ref<AdCadence> adCadence;
    // Where finished runs are kept (Options::runsFolder).
    std::string runsFolder;
    // The toggles behind the menu's two setting buttons.
    engine::Ref<SoundToggle> sound;
    engine::Ref<ColorBlindAid> colorBlindAid;
    engine::Ref<PauseController> pause;
    engine::Ref<RunHelp> runHelp;
    engine::Ref<GetReady> getReady;
    engine::Ref<Toasts> toasts;
    // What the house card and banner promote (more offers join with add()).
    engine::Ref<HouseAdOffers> houseOffers;
    engine::Ref<AutoPlayer> autoPlayer;
    engine::Ref<AdAutoCloser> adCloser;

    // --- The screens, each built and wired in its own file (app/screens/) ---
    MenuScreen mainMenu;
    ScoresScreen scoresScreen;
    QuitScreen quitScreen;
    RateScreen rateScreen;
    MoreGamesScreen moreGamesScreen;
    UploadScreen uploadDialog;
    KeyboardScreen nameKeyboard;
    PauseScreen pauseScreen;
    WatchScreen watchScreen;
    SettingsScreen settingsScreen;

    [[nodiscard]] static GlintwayScene build(engine::World& world, const Options& options);
};

} // namespace glintway
