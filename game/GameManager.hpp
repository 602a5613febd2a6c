#pragma once

#include "contract/RunRecord.hpp"
#include "engine/Color.hpp"
#include "engine/Event.hpp"
#include "engine/GameObject.hpp"
#include "engine/Random.hpp"
#include "engine/Ref.hpp"
#include "engine/ResumableTask.hpp"
#include "engine/Text.hpp"
#include "game/COLOR.hpp"
#include "game/FORM.hpp"
#include "game/ManagerBase.hpp"

#include <glm/vec3.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class MessageTable;
}

namespace glintway {
class WallManager;
}

namespace glintway {

// Owns a run: the state machine menu -> game -> over -> menu, the play and
// replay commands, the track generator, the avatar's moves and the score texts.
//
// Every run is recorded: the seed of its track and each input that reached it
// at its step (steps counted from the play command while game time runs), so
// that playRecord() plays it again exactly. A play command, a tap and the end
// of a run are all carried out in this component's onFrame, a fixed point of
// the step, whoever gave them.
class GameManager : public ManagerBase {
public:
    enum class Direction : std::int32_t { none = 0, up = 1, down = 2, left = 3, right = 4 };
    enum class GameState : std::int32_t { menu = 0, game = 1, over = 2, exit = 3 };

    // Seconds between two tiles of the generator; also the shortest move, so
    // the avatar never outruns the track.
    static constexpr float kGeneratorPeriod = 0.15f;
    // The generator's pace while a play command waits for the track: ten
    // tiles in 0.3 s instead of 1.5 s. The tiles and their gates are the same
    // ones, drawn in the same order; the beat of the run itself restarts at
    // its play command either way.
    // One tile a step: ten in 42 ms, so a restart is not kept waiting.
    static constexpr float kHurriedPeriod = 1.0f / 240.0f;
    // The avatar stands this high above a tile.
    static constexpr float kPlayerHeight = 0.7f;
    // Game seconds after a miss: the game-over panel shows while the camera's
    // zoom still settles, and a tap or key starts the next run no sooner than
    // this (one given earlier is kept until then), so the miss is seen.
    static constexpr float kGameOverPanelDelay = 0.45f;
    static constexpr float kRestartGuard = 0.3f;
    // The camera's zoom after a miss, from its field of view to this one.
    static constexpr float kZoomSeconds = 1.0f;

    // Set from the moment the controller is created (per thread, as worlds are).
    inline static thread_local engine::Ref<GameManager> instance;

    // --- Scene values ------------------------------------------------------
    engine::Ref<engine::GameObject> wallObject;      // straight tile template
    engine::Ref<engine::GameObject> wallCurveObject; // corner tile template
    engine::Ref<engine::GameObject> menuPanel;
    engine::Ref<engine::GameObject> gameOverPanel;
    engine::Ref<engine::GameObject> scorePanel;
    std::int32_t minWallCount = 5;
    std::int32_t maxWallCount = 9; // excluded
    std::int32_t gateOnWall = 2;
    std::int32_t tilesInAdvance = 10;
    bool colorMode = true;
    std::vector<engine::Color> colors;
    engine::Color checkGateColor = engine::Color::white;
    engine::Color playerFormColor = engine::Color::white;
    GameState gameState = GameState::menu;
    Direction moveDir = Direction::none;
    engine::Ref<engine::Text> gemsText;
    engine::Ref<engine::Text> scoreText;
    engine::Ref<engine::Text> bestScoreText;
    engine::Ref<engine::Text> gamesPlayedText;
    engine::Ref<engine::Text> gameOverBestScoreText;
    float playerSpeed = 0.3f;
    engine::Ref<engine::Text> changeColorHint;
    engine::Ref<engine::Text> changeShapeHint;

    static void declareMessages(engine::MessageTable& table);

    void onCreate() override;
    void onFirstFrame() override;
    void onFrame() override;

    // --- Buttons -----------------------------------------------------------
    // Asks for a run in the current mode; it starts in this step's onFrame
    // (or the next step's, when asked after it) once the track is ready. A
    // command given while the track is still being built is kept, and the
    // track is built faster meanwhile. `playAsked` is raised first.
    void OnPlayClicked();
    // Raised when a play command is given in the menu (the menu's Play,
    // "Play again"; never a replay), before it is taken: the presentation
    // may give the run a seed and a ticket of its own (setNextTrackSeed,
    // setNextRunTicket), and the track is then laid anew from that seed.
    engine::Event<> playAsked;
    void OnPlayColorClicked();
    void OnPlayFormClicked();
    // Back to the menu with a fresh track (the game-over panel's "Menu").
    void OnReplayClicked();
    // The next run in the same mode, as soon as the fresh track is ready,
    // without the menu in between (the game-over panel's "Play again", a tap
    // anywhere after a miss, Space). Only after a run the player played; given
    // before kRestartGuard it waits for it. `playingAgain` is raised first, so
    // the presentation can lay the same kind of track (the day's).
    void OnPlayAgainClicked();
    engine::Event<> playingAgain;
    void OnShareClicked() {}

    // --- Run ---------------------------------------------------------------
    void gameOver();
    // A wrong gate ended the run: the avatar's gate check names it.
    void gameOver(const WallManager& gate);
    // The player leaves the run; it ends as a game over at this or the next step.
    void requestEnd();
    // The same, and then straight back to the menu: the run counts and is
    // recorded as a game over, without the zoom, the panel or an ad.
    void requestMenu();
    void resetGame();
    // Called by name when the drop and the camera's bounce tweens update or end.
    static constexpr const char* kOnPlayerBounceComplete = "OnPlayerBounceComplete";
    void OnPlayerBounceComplete();
    static constexpr const char* kOnCameraBounceUpdate = "OnCameraBounceUpdate";
    void OnCameraBounceUpdate(float value);
    static constexpr const char* kOnCameraBounceComplete = "OnCameraBounceComplete";
    void OnCameraBounceComplete();

    // --- Palette -------------------------------------------------------------
    [[nodiscard]] engine::Color getColor(std::int32_t color) const;
    [[nodiscard]] engine::Color getCheckedColor() const { return checkGateColor; }
    [[nodiscard]] engine::Color getPlayerFormColor() const { return playerFormColor; }
    [[nodiscard]] bool getColorGame() const { return colorMode; }

    // --- Track -------------------------------------------------------------
    void setup();
    void generateRaceTrack();
    void generateRaceTrackSegment(bool curve);
    void changeDirection();
    engine::ResumableTask generateCubes();
    void calculateWallLength();
    void setGatePosition(bool setGate);

    // --- Moves -------------------------------------------------------------
    void playerMove();
    // Called by name when a move's tween ends.
    static constexpr const char* kOnPlayerMoveComplete = "OnPlayerMoveComplete";
    void OnPlayerMoveComplete();
    void checkSwipe(glm::vec3 swipe);

    // Seconds a move takes at `score`: 0.01 s shorter every five points, never
    // shorter than the generator period.
    [[nodiscard]] static float moveDuration(float playerSpeed, std::int32_t score);

    // --- Records and replays -------------------------------------------------
    // Plays `record` back: the track is rebuilt from its seed and the run
    // starts as soon as it is ready, in its mode; its inputs replace the
    // player's. The profile (best score, games played) is left alone.
    void playRecord(RunRecord record);
    [[nodiscard]] bool isReplaying() const { return replay_.has_value(); }
    // The record of the run going on, or of the last one once it is over.
    [[nodiscard]] const RunRecord& runRecord() const { return record_; }
    // Raised at the game over of each run the player played (not of replays),
    // with its finished record.
    engine::Event<const RunRecord&> runEnded;
    // Raised when the game-over panel shows after a run the player played
    // (not after a replay): the moment the interstitial is armed.
    engine::Event<> gameOverShown;
    // What the wrong gate needed and what the avatar had, raised with the
    // game over of a run the player played.
    struct Miss {
        engine::Ref<engine::GameObject> gate;
        bool colorMode = true;
        COLOR needed = COLOR::red;
        FORM neededForm = FORM::cube;
        COLOR had = COLOR::red;
        FORM hadForm = FORM::cube;
    };
    engine::Event<const Miss&> missed;
    // The last miss of a run the player played, until the track is reset.
    [[nodiscard]] const std::optional<Miss>& lastMiss() const { return miss_; }
    // Off: the panel is not shown after a replay (the presentation shows its own).
    bool panelAfterReplay = true;
    // Raised when a replay's end has been seen as long as a run's panel waits.
    engine::Event<> replayOver;
    // Game seconds since the run ended (0 outside `over`).
    [[nodiscard]] float overSeconds() const { return overSeconds_; }
    // Game seconds from the miss that ended the run before to this run's
    // first step, when this run was started by "play again"; none otherwise.
    [[nodiscard]] std::optional<double> restartSeconds() const { return restartSeconds_; }
    // A restart asked for waits for kRestartGuard.
    [[nodiscard]] bool restartPending() const { return restartWanted_; }
    // A run ends by itself, as if the player left it, where its record would
    // outgrow what a record may hold: at this many steps, or before an input
    // that would leave no room in this many bytes for its end. The record's
    // own limits; tests lower them.
    struct RecordLimits {
        std::uint32_t steps = RunRecord::kMaxSteps;
        std::size_t bytes = RunRecord::kMaxBytes;
    };
    RecordLimits recordLimits;
    // Steps of the run so far (steps while game time stands do not count).
    [[nodiscard]] std::uint32_t runStep() const { return runStep_; }
    // The next track is built from this seed instead of a fresh one.
    void setNextTrackSeed(std::uint64_t seed) { nextTrackSeed_ = seed; }
    // The next run's record carries `ticket` (the leaderboard's), if its
    // track is built from `seed`: a ticket is good on its own seed only. Set
    // before the play command, as the seed is; the start of every run
    // clears it. A run without one records none (it is unranked).
    void setNextRunTicket(std::string ticket, std::uint64_t seed) {
        nextTicket_ = NextTicket{std::move(ticket), seed};
    }
    [[nodiscard]] bool hasNextRunTicket() const { return nextTicket_.has_value(); }
    // The game's own autoplayer plays the run going on: its record says so.
    void markAutoplayed() {
        if (gameState == GameState::game && !replay_) {
            record_.autoplayed = true;
        }
    }
    [[nodiscard]] std::uint64_t trackSeed() const { return trackSeed_; }
    // The generator of the track and its gates, reseeded for every track.
    [[nodiscard]] engine::Random& trackRandom() { return trackRandom_; }

    // --- Read-outs for tools and tests ---------------------------------------
    [[nodiscard]] const std::vector<engine::Ref<engine::GameObject>>& getWallTiles() const {
        return wallTiles;
    }
    [[nodiscard]] bool getGameCanStart() const { return gameCanStart; }
    // A play command is waiting for the track to be ready.
    [[nodiscard]] bool isPlayPending() const {
        return playRequested_ && (gameState == GameState::menu || gameState == GameState::exit);
    }
    [[nodiscard]] float getActualPlayerSpeed() const { return actualPlayerSpeed; }
    [[nodiscard]] COLOR getActColor() const { return actColor; }
    [[nodiscard]] FORM getActForm() const { return actForm; }

private:
    void startRun();
    // A run's end: `missed` a wrong gate (the miss sound and the zoom),
    // else the player left it.
    void endRun(bool missed);
    void restartNow();
    // The over state's taps, keys and the panel's timing.
    void overFrame();
    void showGameOver();
    void restartGenerator();
    // The menu's track again, from the next seed (a run's own).
    void layTrackAnew();
    // The avatar turns to its next colour and shape.
    void cycleAvatar();
    // Feeds the replayed record's inputs of this step.
    void replayStep();
    void setShown(const engine::Ref<engine::GameObject>& object, bool shown);
    void setShown(const engine::Ref<engine::Text>& text, bool shown);
    void updateMenuTexts();
    void updateRunTexts(bool withBest);
    // Tries the move again each frame while the track has no tile ahead.
    engine::ResumableTask retryMove();
    // Ends the run at this step as the player leaving it: its end is the
    // record's last input.
    void endAtThisStep();
    // Stops what the run left going: the avatar's drop and moves, the
    // camera's bounce and their completions, a move waiting for a tile.
    void stopRunTweens();
    // Adds `in` to the record and counts its bytes.
    void recordInput(RunRecord::Input in);
    // Whether an input at this step would leave no room for the run's end.
    [[nodiscard]] bool recordFull() const;

    bool gameCanStart = false;
    bool started_ = false;
    bool playRequested_ = false;
    bool endRequested_ = false;
    bool menuAfterEnd_ = false;
    bool restartWanted_ = false;
    bool panelShown_ = false;
    float overSeconds_ = 0.0f;
    std::optional<Miss> miss_;
    // When the last run ended (game time) and whether "play again" followed.
    double endedAt_ = 0.0;
    bool restarting_ = false;
    std::optional<double> restartSeconds_;
    engine::TaskHandle generator_;
    engine::Random trackRandom_;
    std::uint64_t trackSeed_ = 0;
    std::optional<std::uint64_t> nextTrackSeed_;
    struct NextTicket {
        std::string ticket;
        std::uint64_t seed = 0;
    };
    std::optional<NextTicket> nextTicket_;
    RunRecord record_;
    std::uint32_t runStep_ = 0;
    // What the record takes encoded, without its inputs' end.
    std::size_t recordBytes_ = 0;
    std::optional<RunRecord> replay_;
    std::size_t replayNext_ = 0;
    // Set while a move waits for a tile ahead.
    bool moveStalled_ = false;
    engine::TaskHandle retry_;
    // Where the camera's bounce runs (the camera, or this object without one).
    engine::Ref<engine::GameObject> bounceHolder_;
    // One error line a run for a stall, one for good for a missing template.
    COLOR actColor = COLOR::red;
    FORM actForm = FORM::cube;
    std::vector<engine::Ref<engine::GameObject>> wallTiles;
    glm::vec3 up{0.0f, 0.0f, 1.0f};
    glm::vec3 down{0.0f, 0.0f, -1.0f};
    glm::vec3 left{-1.0f, 0.0f, 0.0f};
    glm::vec3 right{1.0f, 0.0f, 0.0f};
    glm::vec3 startPosition{0.0f};
    glm::vec3 direction{-1.0f, 0.0f, 0.0f};
    std::int32_t wallCount = 0;
    engine::Ref<engine::GameObject> actualTile;
    glm::vec3 actualPosition{0.0f};
    float offset = 1.0f;
    float actualPlayerSpeed = 0.3f;
};

} // namespace glintway
