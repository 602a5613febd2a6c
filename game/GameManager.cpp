#include "game/GameManager.hpp"

#include "contract/GameVersion.hpp"
#include "engine/Camera.hpp"
#include "engine/Input.hpp"
#include "engine/MessageTable.hpp"
#include "engine/Transform.hpp"
#include "engine/World.hpp"
#include "game/CameraManager.hpp"
#include "game/PlayerManager.hpp"
#include "game/ScoreManager.hpp"
#include "game/SoundManager.hpp"
#include "game/WallManager.hpp"
#include "game/swipeInput.hpp"
#include "tween/swayLine.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace glintway {

namespace {
// The stall is said once a run, not once a move.
constexpr const char* kStallKey = "GameManager: no tile ahead";

} // namespace

// The tweens started in this class name their callbacks by these strings, so a callback passed to
// swayLine needs an entry here under the same constant.
void GameManager::declareMessages(engine::MessageTable& table) {
    table.handle(kOnPlayerBounceComplete, &GameManager::OnPlayerBounceComplete);
    table.handle(kOnPlayerMoveComplete, &GameManager::OnPlayerMoveComplete);
    table.handle(kOnCameraBounceUpdate, &GameManager::OnCameraBounceUpdate);
    table.handle(kOnCameraBounceComplete, &GameManager::OnCameraBounceComplete);
}

// --- Lifecycle ---------------------------------------------------------------

void GameManager::onCreate() {
    instance = this;
    setShown(menuPanel, true);
    setShown(gameOverPanel, false);
    gameCanStart = false;
    gameState = GameState::menu;
    wallTiles.clear();
    actColor = COLOR::red;
    actForm = FORM::cube;
}

// setup() comes before the generator starts because generateRaceTrack reads the segment length,
// direction and position it sets. A play command or a record given earlier stays pending, as
// playRequested_ is not cleared here.
void GameManager::onFirstFrame() {
    setShown(scorePanel, false);
    if (ScoreManager* score = scoreManager()) {
        score->clearScore();
    }
    swipeInput::OnSwipe.subscribe(*this, &GameManager::checkSwipe);
    gameState = GameState::menu;
    started_ = true;
    setup();
    generator_ = startTask(generateCubes());
}

void GameManager::onFrame() {
    if (playRequested_ && (gameState == GameState::menu || gameState == GameState::exit) && gameCanStart) {
        playRequested_ = false;
        startRun();
        return;
    }
    switch (gameState) {
    case GameState::over:
        updateRunTexts(true);
        overFrame();
        break;
    case GameState::game: {
        // While game time stands (paused) the run does not advance and no
        // input reaches it: a record's steps are the run's own.
        const bool advancing = world().deltaTime() > 0.0f;
        if (advancing) {
            ++runStep_;
        }
        if (replay_) {
            updateRunTexts(false);
            moveDir = Direction::none;
            if (advancing) {
                replayStep();
            }
            break;
        }
        // A run at the record's step limit ends as the player leaving it
        // would: its record stays one that can be kept, sent and replayed.
        if (advancing && (endRequested_ || runStep_ >= recordLimits.steps)) {
            endAtThisStep();
            break;
        }
        const engine::Input& input = world().input();
        // A press on the UI is not a tap on the run, nor is input a component
        // before this one took (the pause controller's).
        if (input.isPointerOverUI() || input.consumed()) {
            return;
        }
        updateRunTexts(false);
        const bool pressed = input.pointerWentDown();
        if (advancing && (moveDir == Direction::right || pressed)) {
            moveDir = Direction::none;
            if (recordFull()) {
                endAtThisStep();
                break;
            }
            recordInput({runStep_, pressed ? RunRecord::InputKind::press : RunRecord::InputKind::key});
            cycleAvatar();
        }
        moveDir = Direction::none;
        break;
    }
    case GameState::menu:
        updateMenuTexts();
        if (world().input().keyWentDown(engine::Key::Escape)) {
            gameState = GameState::exit;
        }
        break;
    case GameState::exit:
        break;
    }
}

void GameManager::endAtThisStep() {
    endRequested_ = false;
    recordInput({runStep_, RunRecord::InputKind::end});
    if (menuAfterEnd_) {
        menuAfterEnd_ = false;
        endRun(false);
        resetGame();
    } else {
        gameOver();
    }
}

void GameManager::recordInput(RunRecord::Input in) {
    const std::uint32_t previous = record_.inputs.empty() ? 0 : record_.inputs.back().step;
    recordBytes_ += RunRecord::inputBytes(in.step - previous);
    record_.inputs.push_back(in);
}

bool GameManager::recordFull() const {
    const std::uint32_t previous = record_.inputs.empty() ? 0 : record_.inputs.back().step;
    // Room for this input and, after it, the run's end.
    return recordBytes_ + RunRecord::inputBytes(runStep_ - previous) + RunRecord::kMaxInputBytes >
           recordLimits.bytes;
}

void GameManager::cycleAvatar() {
    // Both counters advance on every press, whatever the mode.
    const auto colorCount = static_cast<std::int32_t>(std::max<std::size_t>(colors.size(), 1));
    // Wraps round: with three colours, blue (2) gives (2 + 1) % 3 = 0, red. The count is at least
    // 1, so an empty palette stays on red instead of dividing by zero.
    actColor = static_cast<COLOR>((static_cast<std::int32_t>(actColor) + 1) % colorCount);
    actForm = static_cast<FORM>((static_cast<std::int32_t>(actForm) + 1) % 3);
    if (PlayerManager* player = playerManager()) {
        if (colorMode) {
            player->setPlayerColor(actColor);
        } else {
            player->setPlayerForm(actForm);
        }
    }
}

void GameManager::replayStep() {
    const std::vector<RunRecord::Input>& inputs = replay_->inputs;
    while (replayNext_ < inputs.size() && inputs[replayNext_].step <= runStep_) {
        const RunRecord::Input in = inputs[replayNext_++];
        if (in.step != runStep_) {
            continue; // cannot happen in a valid record: steps strictly increase
        }
        if (in.kind == RunRecord::InputKind::end) {
            gameOver();
            return;
        }
        recordInput(in);
        cycleAvatar();
    }
}

void GameManager::updateMenuTexts() {
    const ScoreManager* score = scoreManager();
    if (score == nullptr) {
        return;
    }
    if (engine::Text* t = bestScoreText.get()) {
        // Pads to at least three digits: 7 shows as 007, while 1234 keeps its four.
        t->text = fmt::format("{:03d}", score->getHiScore());
    }
    if (engine::Text* t = gamesPlayedText.get()) {
        t->text = fmt::format("{:03d}", score->getGamesPlayed());
    }
}

void GameManager::updateRunTexts(bool withBest) {
    // Every step of a run: a scene without these texts (the verifier's) asks nothing.
    engine::Text* scoreLabel = scoreText.get();
    engine::Text* gemsLabel = gemsText.get();
    engine::Text* bestLabel = withBest ? gameOverBestScoreText.get() : nullptr;
    if (scoreLabel == nullptr && gemsLabel == nullptr && bestLabel == nullptr) {
        return;
    }
    const ScoreManager* score = scoreManager();
    if (score == nullptr) {
        return;
    }
    if (scoreLabel != nullptr) {
        scoreLabel->text = std::to_string(score->getScore());
    }
    if (gemsLabel != nullptr) {
        gemsLabel->text = std::to_string(score->getGemsCollected());
    }
    if (bestLabel != nullptr) {
        bestLabel->text = std::to_string(score->getHiScore());
    }
}

void GameManager::setShown(const engine::Ref<engine::GameObject>& object, bool shown) {
    if (engine::GameObject* o = object.get()) {
        o->setActive(shown);
    }
}

void GameManager::setShown(const engine::Ref<engine::Text>& text, bool shown) {
    if (engine::Text* t = text.get()) {
        t->gameObject().setActive(shown);
    }
}

// --- Buttons -------------------------------------------------------------------

void GameManager::OnPlayClicked() {
    if (!playRequested_ && (gameState == GameState::menu || gameState == GameState::exit)) {
        playAsked.raise();
        if (nextTrackSeed_ && started_) {
            // The run has a seed of its own: the menu's track came from another.
            layTrackAnew();
        }
    }
    const bool waiting = !gameCanStart && !playRequested_;
    playRequested_ = true;
    if (waiting && started_) {
        // The generator takes up the hurried pace at once.
        restartGenerator();
    }
}

// Stopping the old task first keeps a single generator at work; two would lay tiles at double
// pace. The new task begins with a full wait and continues the track from the current wallTiles
// and wallCount.
void GameManager::restartGenerator() {
    generator_.stop();
    generator_ = startTask(generateCubes());
}

void GameManager::layTrackAnew() {
    for (const auto& tile : wallTiles) {
        if (engine::GameObject* t = tile.get()) {
            world().destroy(*t);
        }
    }
    wallTiles.clear();
    gameCanStart = false;
    setup();
}

void GameManager::startRun() {
    gameState = GameState::game;
    // Its first step is the next one.
    restartSeconds_.reset();
    if (restarting_) {
        restartSeconds_ = world().timeAsDouble() - endedAt_ + engine::World::kStepSeconds;
    }
    restarting_ = false;
    endRequested_ = false;
    runStep_ = 0;
    record_ = RunRecord{};
    record_.gameVersion = std::string(GameVersion::current());
    record_.stepRate = engine::World::kStepsPerSecond;
    record_.mode = colorMode ? RunRecord::Mode::colours : RunRecord::Mode::shapes;
    record_.seed = trackSeed_;
    // A ticket is the run's only on the seed it was given for.
    if (nextTicket_ && !replay_ && nextTicket_->seed == trackSeed_) {
        record_.ticket = std::move(nextTicket_->ticket);
    } else if (nextTicket_ && !replay_) {
        world().log().logWarning("GameManager: the run's ticket is for another track; the run is unranked");
    }
    nextTicket_.reset();
    recordBytes_ = record_.bytesWithoutInputs();
    // Gates built before the mode was chosen show what this mode checks.
    for (const auto& tile : wallTiles) {
        if (engine::GameObject* t = tile.get()) {
            if (WallManager* wall = t->getComponent<WallManager>(); wall != nullptr && wall->hasGate()) {
                wall->showGate(colorMode);
            }
        }
    }
    // The generator's beat counts from the play command, as in a replay.
    restartGenerator();
    // A key pressed in the menu (Space, an arrow) left its direction behind;
    // it must not change the avatar on the run's first frame.
    moveDir = Direction::none;
    if (ScoreManager* score = scoreManager()) {
        score->keepsRecords = !replay_;
        if (!replay_) {
            score->addGamesPlayed();
        }
    }
    PlayerManager* player = playerManager();
    if (player != nullptr) {
        player->Activate();
    }
    setShown(menuPanel, false);
    setShown(scorePanel, true);
    if (SoundManager* sound = soundManager()) {
        sound->PlayMusicGame();
    }
    if (player != nullptr) {
        swayLine::MoveTo(player->gameObject(),
                         swayLine::Params({"easeType", "easeOutBounce", "position",
                                           player->getStartPosition(), "duration", 0.5f, "onComplete",
                                           kOnPlayerBounceComplete, "onCompleteTarget", gameObject()}));
    }
    // A tap leaves a replay: no hint to tap in one.
    setShown(changeColorHint, colorMode && !replay_);
    setShown(changeShapeHint, !colorMode && !replay_);
}

void GameManager::OnPlayColorClicked() {
    colorMode = true;
    OnPlayClicked();
}

void GameManager::OnPlayFormClicked() {
    colorMode = false;
    OnPlayClicked();
}

void GameManager::OnReplayClicked() {
    resetGame();
}

void GameManager::OnPlayAgainClicked() {
    if (gameState != GameState::over) {
        return;
    }
    restartWanted_ = true;
    if (overSeconds_ >= kRestartGuard) {
        restartNow();
    }
}

void GameManager::restartNow() {
    restartWanted_ = false;
    playingAgain.raise();
    resetGame();
    restarting_ = true;
    // The run follows at once: the menu does not show in between.
    setShown(menuPanel, false);
    OnPlayClicked();
}

void GameManager::overFrame() {
    const float dt = world().deltaTime();
    overSeconds_ += dt;
    if (!panelShown_ && overSeconds_ >= kGameOverPanelDelay) {
        showGameOver();
    }
    // A tap anywhere but on a control, or Space, is "play again" after a run
    // the player played (a replay's end has its own panel).
    if (!replay_ && dt > 0.0f) {
        const engine::Input& input = world().input();
        const bool tap = input.pointerWentDown() && !input.isPointerOverUI() && !input.consumed();
        if (tap || moveDir == Direction::right) {
            restartWanted_ = true;
        }
    }
    moveDir = Direction::none;
    if (restartWanted_ && overSeconds_ >= kRestartGuard) {
        restartNow();
    }
}

// --- Run -----------------------------------------------------------------------

void GameManager::OnPlayerBounceComplete() {
    // A drop that outlived its run (a run left while the avatar landed) starts nothing.
    if (gameState != GameState::game) {
        return;
    }
    if (CameraManager* camera = cameraManager()) {
        camera->followPlayer();
    }
    playerMove();
}

// Ignored outside a run, so that no stale request is left to end the next one.
void GameManager::requestEnd() {
    if (gameState == GameState::game) {
        endRequested_ = true;
    }
}

void GameManager::requestMenu() {
    if (gameState == GameState::game) {
        endRequested_ = true;
        menuAfterEnd_ = true;
    }
}

// The seed is stored before resetGame(), whose setup() uses it up, and replay_ after it, because
// resetGame() clears replay_. Before onFirstFrame no reset is needed: the first setup() takes the
// seed.
void GameManager::playRecord(RunRecord record) {
    colorMode = record.mode == RunRecord::Mode::colours;
    nextTrackSeed_ = record.seed;
    if (started_) {
        // The track of the menu was drawn from another seed: build it anew.
        resetGame();
    }
    replay_ = std::move(record);
    replayNext_ = 0;
    // Kept until the track is ready.
    playRequested_ = true;
}

void GameManager::gameOver() {
    endRun(true);
}

void GameManager::gameOver(const WallManager& gate) {
    const bool ending = gameState == GameState::game;
    if (ending && !replay_) {
        Miss m;
        m.gate = const_cast<engine::GameObject*>(&gate.gameObject());
        m.colorMode = colorMode;
        m.needed = gate.getColor();
        m.neededForm = gate.getForm();
        if (const PlayerManager* player = playerManager()) {
            m.had = player->getPlayerColor();
            m.hadForm = player->getPlayerForm();
        }
        miss_ = m;
    }
    endRun(true);
    if (ending && miss_ && !replay_) {
        missed.raise(*miss_);
    }
}

void GameManager::endRun(bool missed) {
    const bool ending = gameState == GameState::game;
    if (ending) {
        const ScoreManager* score = scoreManager();
        record_.score = score != nullptr ? score->getScore() : 0;
        record_.steps = runStep_;
    }
    setShown(changeColorHint, false);
    setShown(changeShapeHint, false);
    gameState = GameState::over;
    endedAt_ = world().timeAsDouble();
    overSeconds_ = 0.0f;
    panelShown_ = false;
    restartWanted_ = false;
    if (SoundManager* sound = soundManager()) {
        if (missed) {
            sound->playMissSound();
        }
        sound->PlayMenuMusic();
    }
    if (!missed) {
        if (ending && !replay_) {
            runEnded.raise(record_);
        }
        return;
    }
    // Without a camera the value tween still times the game-over panel.
    engine::Camera* camera = world().mainCamera();
    engine::GameObject& holder = camera != nullptr ? camera->gameObject() : gameObject();
    bounceHolder_ = holder;
    swayLine::ValueTo(holder, swayLine::Params({"easeType", "easeOutBounce", "from", 40.0f, "to", 15.0f,
                                                "duration", kZoomSeconds, "onUpdate", kOnCameraBounceUpdate,
                                                "onUpdateTarget", gameObject(), "onComplete",
                                                kOnCameraBounceComplete, "onCompleteTarget", gameObject()}));
    if (ending && !replay_) {
        runEnded.raise(record_);
    }
}

void GameManager::OnCameraBounceUpdate(float value) {
    if (engine::Camera* camera = world().mainCamera()) {
        camera->fieldOfView = value;
    }
}

void GameManager::OnCameraBounceComplete() {
    // The panel shows while the zoom settles; a zoom longer than its delay
    // shows it here at the latest.
    if (gameState == GameState::over && !panelShown_) {
        showGameOver();
    }
}

void GameManager::showGameOver() {
    panelShown_ = true;
    if (replay_) {
        if (panelAfterReplay) {
            setShown(gameOverPanel, true);
        }
        replayOver.raise();
        return;
    }
    setShown(gameOverPanel, true);
    gameOverShown.raise();
}

void GameManager::stopRunTweens() {
    engine::GameObject* avatar = nullptr;
    if (PlayerManager* player = playerManager()) {
        avatar = &player->gameObject();
    }
    // Nothing else tweens the avatar or the bounce's holder.
    for (engine::GameObject* holder : {avatar, bounceHolder_.get()}) {
        if (holder == nullptr) {
            continue;
        }
        for (swayLine* tween : holder->getComponents<swayLine>()) {
            // Disabled, it takes no further step and calls nothing back, in
            // this step too; its removal follows at the step's end.
            tween->setEnabled(false);
            tween->stopAllTasks();
            world().destroy(*tween);
        }
    }
    bounceHolder_.reset();
    retry_.stop();
    moveStalled_ = false;
}

void GameManager::resetGame() {
    // The run left behind takes nothing of the next one with it.
    stopRunTweens();
    gameCanStart = false;
    playRequested_ = false;
    endRequested_ = false;
    menuAfterEnd_ = false;
    restartWanted_ = false;
    restarting_ = false;
    panelShown_ = false;
    overSeconds_ = 0.0f;
    miss_.reset();
    replay_.reset();
    actColor = COLOR::red;
    actForm = FORM::cube;
    // The avatar first: the camera measures its distance from the start.
    if (PlayerManager* player = playerManager()) {
        player->resetPlayer();
    }
    if (CameraManager* camera = cameraManager()) {
        camera->resetCamera();
    }
    if (ScoreManager* score = scoreManager()) {
        score->clearScore();
    }
    setShown(menuPanel, true);
    setShown(gameOverPanel, false);
    setShown(scorePanel, false);
    gameState = GameState::menu;
    for (const auto& tile : wallTiles) {
        if (engine::GameObject* t = tile.get()) {
            world().destroy(*t);
        }
    }
    wallTiles.clear();
    setup();
}

// --- Palette -----------------------------------------------------------------

engine::Color GameManager::getColor(std::int32_t color) const {
    if (color < 0 || static_cast<std::size_t>(color) >= colors.size()) {
        return engine::Color::white; // a palette too short for the index is a scene fault
    }
    return colors[static_cast<std::size_t>(color)];
}

// --- Track -----------------------------------------------------------------------

void GameManager::setup() {
    // Every track has a seed of its own, so a run depends on nothing before it.
    if (nextTrackSeed_) {
        trackSeed_ = *nextTrackSeed_;
        nextTrackSeed_.reset();
    } else {
        engine::Random& shared = world().random();
        // Joins two 32-bit draws into one 64-bit seed. The cast must come before the shift, as a
        // 32-bit value cannot be shifted by 32.
        trackSeed_ = (static_cast<std::uint64_t>(shared.nextU32()) << 32) | shared.nextU32();
    }
    // Seeding comes before the first draw below, so that equal seeds give equal segment lengths
    // and gate places.
    trackRandom_.setSeed(trackSeed_);
    direction = left;
    calculateWallLength();
    setGatePosition(false);
    actualPosition = startPosition;
    actualPlayerSpeed = std::max(playerSpeed, kGeneratorPeriod);
    world().log().forgetOnce(kStallKey); // once a run
}

void GameManager::calculateWallLength() {
    // The upper bound is excluded: 5 and 9 give lengths from 5 to 8.
    wallCount = trackRandom_.range(minWallCount, maxWallCount);
}

void GameManager::setGatePosition(bool setGate) {
    // A gate goes on the straight tile where the falling wallCount equals gateOnWall. Length 8
    // allows 3 to 6: the corner is 8, the tile after it 7, and 2 and 1 stay free before the next
    // corner. Length 5 allows only 3, and a shorter one would leave the range empty. The 100 lies
    // above the default lengths, so the first segment has no gate.
    gateOnWall = setGate ? trackRandom_.range(3, wallCount - 1) : 100;
}

void GameManager::changeDirection() {
    direction = direction == left ? up : left;
}

void GameManager::generateRaceTrack() {
    // wallCount is the number of tiles left in the segment. A length of 5 puts the corner at 5 and
    // straights at 4, 3, 2 and 1; at 0 the next corner is due. The direction turns before the
    // corner is laid, because its rotation and the tile after it depend on the new direction.
    if (wallCount != 0) {
        generateRaceTrackSegment(false);
    } else {
        changeDirection();
        calculateWallLength();
        setGatePosition(true);
        generateRaceTrackSegment(true);
    }
    --wallCount;
}

void GameManager::generateRaceTrackSegment(bool curve) {
    const engine::GameObject* original = (curve ? wallCurveObject : wallObject).get();
    if (original == nullptr) {
        world().log().errorOnce(
            "GameManager: no tile template",
            fmt::format("GameManager: no {} tile template in the scene", curve ? "corner" : "straight"));
        return;
    }
    // For a corner, direction is already the way out of it: leaving along left takes -90 degrees,
    // along up 90.
    const float yaw = curve ? (direction == left ? -90.0f : 90.0f) : (direction == left ? 0.0f : 90.0f);
    engine::GameObject& tile = world().instantiate(*original, actualPosition,
                                                   engine::Transform::fromEuler(glm::vec3(0.0f, yaw, 0.0f)));
    if (!curve && gateOnWall == wallCount) {
        if (WallManager* wall = tile.getComponent<WallManager>()) {
            wall->Activate();
        }
    }
    wallTiles.emplace_back(&tile);
    actualTile = &tile;
    // With an offset of 1, tiles laid to the left from the start stand at x = 0, -1, -2 and so on.
    actualPosition += direction * offset;
}

engine::ResumableTask GameManager::generateCubes() {
    for (;;) {
        // The pace is chosen as each wait begins, so a command given during a wait needs
        // restartGenerator() to take effect at once.
        co_await engine::waitSeconds(playRequested_ && !gameCanStart ? kHurriedPeriod : kGeneratorPeriod);
        if (static_cast<std::int32_t>(wallTiles.size()) < tilesInAdvance) {
            generateRaceTrack();
        }
        // Tested after the tile is added, so the tile that completes the track also opens it for
        // play in the same pass. The flag then stays set when moves shorten the list; only a reset
        // clears it.
        if (static_cast<std::int32_t>(wallTiles.size()) >= tilesInAdvance) {
            gameCanStart = true;
        }
    }
}

// --- Moves -----------------------------------------------------------------------

float GameManager::moveDuration(float playerSpeed, std::int32_t score) {
    // A step every five whole points. NOLINTNEXTLINE(bugprone-integer-division)
    return std::max(playerSpeed + static_cast<float>(score / 5) * -0.01f, kGeneratorPeriod);
}

engine::ResumableTask GameManager::retryMove() {
    // playerMove clears the flag once a move starts; while it stays set, a
    // failed try neither logs nor starts another of these.
    while (moveStalled_) {
        // The wait comes first because playerMove() has just failed when it starts this task. If
        // the run ends meanwhile, clearing the flag lets a stall in a later run start a new task.
        co_await engine::nextFrame();
        if (gameState != GameState::game) {
            moveStalled_ = false;
            co_return;
        }
        playerMove();
    }
}

void GameManager::playerMove() {
    PlayerManager* player = playerManager();
    if (player == nullptr) {
        return;
    }
    const engine::GameObject* next = wallTiles.size() >= 2 ? wallTiles[1].get() : nullptr;
    if (next == nullptr) {
        // The generator adds a tile every period: wait for it rather than
        // leave the avatar standing for good.
        if (!moveStalled_) {
            world().log().errorOnce(kStallKey,
                                    "GameManager: no tile ahead of the avatar; the move waits for one");
            moveStalled_ = true;
            retry_ = startTask(retryMove());
        }
        return;
    }
    moveStalled_ = false;
    const glm::vec3 target = next->transform().position() + glm::vec3(0.0f, kPlayerHeight, 0.0f);
    swayLine::MoveTo(
        player->gameObject(),
        swayLine::Params({"easeType", "Linear", "position", target, "duration", actualPlayerSpeed,
                          "onComplete", kOnPlayerMoveComplete, "onCompleteTarget", gameObject()}));
}

void GameManager::OnPlayerMoveComplete() {
    if (gameState != GameState::game) {
        return; // the run has ended; the avatar stays where this move brought it
    }
    // Dropping the front tile makes the one now under the avatar wallTiles[0], as playerMove()
    // expects, and gives the generator room for another. The entry goes even if its object is
    // gone, or the list would fall behind the avatar.
    if (!wallTiles.empty()) {
        if (engine::GameObject* leftBehind = wallTiles.front().get()) {
            if (WallManager* wall = leftBehind->getComponent<WallManager>()) {
                wall->AnimateWallOut();
            }
        }
        wallTiles.erase(wallTiles.begin());
    }
    const ScoreManager* score = scoreManager();
    // Worked out from playerSpeed for each move, so the reductions do not pile up, and a new score
    // takes effect from the next move.
    actualPlayerSpeed = moveDuration(playerSpeed, score != nullptr ? score->getScore() : 0);
    playerMove();
}

// The match is exact: a swipe of 0.9 along x leaves none. The direction waits in moveDir for
// onFrame, which acts on right alone.
void GameManager::checkSwipe(glm::vec3 swipe) {
    moveDir = Direction::none;
    if (swipe == down) {
        moveDir = Direction::down;
    }
    if (swipe == up) {
        moveDir = Direction::up;
    }
    if (swipe == left) {
        moveDir = Direction::left;
    }
    if (swipe == right) {
        moveDir = Direction::right;
    }
}

} // namespace glintway
