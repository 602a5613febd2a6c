/*
 * Follows the game's state from frame to frame and keeps the HUD score and the game-over card in
 * step with the player's best. Entering a run calls started(), which notes the best to beat; going
 * from the run to game over calls ended(), which offers the score and fills the card. In between,
 * onFrame() watches for the moment the best is passed. animate() comes last and draws from the
 * times the other steps have set.
 */
#include "app/RunResults.hpp"

#include "app/Texts.hpp"
#include "engine/GameObject.hpp"
#include "engine/RectTransform.hpp"
#include "engine/World.hpp"
#include "game/ScoreManager.hpp"
#include "game/SoundManager.hpp"
#include "services/OvGlobals.hpp"
#include "services/Sys.hpp"

#include <cmath>

namespace glintway {

namespace {

constexpr engine::Color kFlashColour = engine::Color::fromBytes(255, 206, 84);

void setText(const engine::Ref<engine::Text>& ref, const std::string& text) {
    if (engine::Text* t = ref.get(); t != nullptr && t->text != text) {
        t->text = text;
    }
}

void setScale(const engine::Ref<engine::Text>& ref, float scale) {
    if (engine::Text* t = ref.get()) {
        t->gameObject().transform().setLocalScale(glm::vec3(scale, scale, 1.0f));
    }
}

} // namespace

std::string RunResults::neededName(const GameManager::Miss& miss) {
    static constexpr const char* kColours[] = {"color_red", "color_green", "color_blue"};
    static constexpr const char* kForms[] = {"form_cube", "form_sphere", "form_tetra"};
    if (miss.colorMode) {
        // A negative value turns into a huge index here, so the one test below covers both ends
        // and gives an empty name.
        const auto i = static_cast<std::size_t>(miss.needed);
        return i < 3 ? Texts::get(kColours[i]) : std::string();
    }
    const auto i = static_cast<std::size_t>(miss.neededForm);
    return i < 3 ? Texts::get(kForms[i]) : std::string();
}

void RunResults::OnMissed(const GameManager::Miss& miss) {
    // Only the words are set here; started() has hidden the line, and ended() decides whether it
    // shows.
    setText(missText, Texts::format("miss_needed", {neededName(miss)}));
}

void RunResults::started(GameManager& game) {
    const DailyRun* d = daily.get();
    // The kind is settled once, at the start, so that ended() offers the score to the same best
    // that was read here.
    runKind_ = d != nullptr && d->running()
                   ? ModeBests::Kind::daily
                   : (game.colorMode ? ModeBests::Kind::colours : ModeBests::Kind::shapes);
    // Read before the run can raise the stored best, because onFrame() needs the value the run
    // began with to tell when it is passed.
    bestAtStart_ = ModeBests::get(world().preferences(), runKind_, runsFolder, DailyRun::today());
    passed_ = false;
    newBest_ = false;
    celebrateSince_ = -1.0f;
    setText(missText, "");
    if (engine::Text* t = newBestText.get()) {
        t->gameObject().setActive(false);
    }
    if (engine::Text* t = missText.get()) {
        t->gameObject().setActive(false);
    }
    if (engine::Text* t = hudScore.get()) {
        scoreColour_ = t->color;
    }
}

void RunResults::ended(GameManager& game) {
    const ScoreManager* score = game.scoreManager();
    const std::int32_t points = score != nullptr ? score->getScore() : 0;
    // Leaves before the offer, so a replayed score never counts as a new best.
    if (game.isReplaying()) {
        return;
    }
    // The offer stands first so that it is made even for 0 points; the second test only keeps such
    // a run from being celebrated.
    newBest_ = ModeBests::offer(world().preferences(), runKind_, points, runsFolder, DailyRun::today()) &&
               points > 0;
    // With 40 at the start, a run of 25 shows 40 and a run of 55 shows 55.
    bestShown_ = std::max(bestAtStart_, points);
    setText(scoreText, std::to_string(points));
    setText(bestText, std::to_string(bestShown_));
    setText(bestLabel, Texts::get(runKind_ == ModeBests::Kind::daily ? "best_today" : "best"));
    if (engine::Text* t = newBestText.get()) {
        t->gameObject().setActive(newBest_);
    }
    if (engine::Text* t = missText.get()) {
        // The miss line gives way to "New best!", so the two do not show together.
        t->gameObject().setActive(!newBest_ && !t->text.empty());
    }
    celebrateSince_ = newBest_ ? world().realtimeSinceStartup() : -1.0f;
}

void RunResults::animate() {
    const float now = world().realtimeSinceStartup();
    // A negative time means no flash is on; the branch below restores colour and size once and
    // then goes idle.
    if (engine::Text* t = hudScore.get(); t != nullptr && flashUntil_ >= 0.0f) {
        if (now >= flashUntil_) {
            flashUntil_ = -1.0f;
            t->color = scoreColour_;
            setScale(hudScore, 1.0f);
        } else {
            // A swell that settles back: 1.35 at once, 1.0 at the end.
            const float left = (flashUntil_ - now) / kFlashSeconds;
            t->color = kFlashColour;
            // Squaring makes the swell fall fast at first: halfway through, left is 0.5 and the
            // scale 1.0875.
            setScale(hudScore, 1.0f + 0.35f * left * left);
        }
    }
    if (celebrateSince_ >= 0.0f) {
        // "New best!" beats like a heart for as long as the card shows.
        const float beat = std::sin((now - celebrateSince_) * 6.0f);
        // The square keeps the scale between 1.0 and 1.08 and gives a beat about every 0.52
        // seconds.
        setScale(newBestText, 1.0f + 0.08f * beat * beat);
    }
}

void RunResults::onFrame() {
    GameManager* game = GameManager::instance.get();
    ScoreManager* score = game != nullptr ? game->scoreManager() : nullptr;
    if (score == nullptr) {
        return;
    }
    const GameManager::GameState now = game->gameState;
    if (now != last_) {
        if (now == GameManager::GameState::game) {
            started(*game);
        } else if (now == GameManager::GameState::over && last_ == GameManager::GameState::game) {
            ended(*game);
        } else if (now != GameManager::GameState::over) {
            celebrateSince_ = -1.0f;
        }
        // Updated after the handlers, since the test for game over needs the state before.
        last_ = now;
    }
    if (now == GameManager::GameState::game && !game->isReplaying()) {
        // A new best is the profile's the moment it is reached, so a run cut
        // off after it shows the same best on every screen.
        if (score->getScore() > OvGlobals::bestScore) {
            Sys::SaveBestScore(score->getScore());
        }
        // A first run, with no best to beat, passes without a flash. With a best of 40 the signal
        // comes at 41, not at 40, and passed_ keeps it to once a run.
        if (!passed_ && bestAtStart_ > 0 && score->getScore() > bestAtStart_) {
            passed_ = true;
            flashUntil_ = world().realtimeSinceStartup() + kFlashSeconds;
            if (SoundManager* sound = game->soundManager()) {
                sound->playSound3(sound->gemCollectSound, 0.5f);
            }
            bestPassed.raise(score->getScore());
        }
    }
    // Called in every state, so a flash begun just before the game over still settles.
    animate();
}

} // namespace glintway
