#pragma once

#include "engine/Color.hpp"
#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"
#include "engine/ResumableTask.hpp"
#include "engine/Text.hpp"
#include "game/COLOR.hpp"
#include "game/FORM.hpp"
#include "game/ManagerBase.hpp"

#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

namespace engine {
class MessageTable;
}

namespace glintway {

// Owns a run: the state machine menu -> game -> over -> menu, the play and
// replay commands, the track generator, the avatar's moves and the score texts.
class GameManager : public ManagerBase {
public:
    enum class Direction : std::int32_t { none = 0, up = 1, down = 2, left = 3, right = 4 };
    enum class GameState : std::int32_t { menu = 0, game = 1, over = 2, exit = 3 };

    // Seconds between two tiles of the generator; also the shortest move, so
    // the avatar never outruns the track.
    static constexpr float kGeneratorPeriod = 0.15f;
    // The avatar stands this high above a tile.
    static constexpr float kPlayerHeight = 0.7f;

    // Set from the moment the controller is created.
    inline static engine::Ref<GameManager> instance;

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
    void OnPlayClicked();
    void OnPlayColorClicked();
    void OnPlayFormClicked();
    void OnReplayClicked();
    void OnShareClicked() {}

    // --- Run ---------------------------------------------------------------
    void gameOver();
    void resetGame();
    void OnPlayerBounceComplete();
    void OnCameraBounceUpdate(float value);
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
    void OnPlayerMoveComplete();
    void checkSwipe(glm::vec3 direction);

    // Seconds a move takes at `score`: 0.01 s shorter every five points, never
    // shorter than the generator period.
    [[nodiscard]] static float moveDuration(float playerSpeed, std::int32_t score);

    // --- Read-outs for tools and tests ---------------------------------------
    [[nodiscard]] const std::vector<engine::Ref<engine::GameObject>>& getWallTiles() const {
        return wallTiles;
    }
    [[nodiscard]] bool getGameCanStart() const { return gameCanStart; }
    [[nodiscard]] float getActualPlayerSpeed() const { return actualPlayerSpeed; }
    [[nodiscard]] COLOR getActColor() const { return actColor; }
    [[nodiscard]] FORM getActForm() const { return actForm; }

private:
    void setShown(const engine::Ref<engine::GameObject>& object, bool shown);
    void setShown(const engine::Ref<engine::Text>& text, bool shown);
    void updateMenuTexts();
    void updateRunTexts(bool withBest);
    // Tries the move again each frame while the track has no tile ahead.
    engine::ResumableTask retryMove();

    bool gameCanStart = false;
    // Set while a move waits for a tile ahead.
    bool moveStalled_ = false;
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
