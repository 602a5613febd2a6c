/*
 * Counts the run's score in memory and writes records to the preferences store as they change. The
 * gem count is held in both places: onFirstFrame loads it, and addGems and useGems work on the
 * loaded value before storing it, so neither should be called earlier.
 */
#include "game/ScoreManager.hpp"

#include "engine/World.hpp"
#include "utils/Saturating.hpp"

namespace glintway {

namespace {
constexpr const char* kHiScore = "HiScore";
constexpr const char* kGamesPlayed = "GamesPlayed";
constexpr const char* kGemsCollected = "GemsCollected";
} // namespace

void ScoreManager::onFirstFrame() {
    auto& prefs = world().preferences();
    for (const char* key : {kHiScore, kGamesPlayed, kGemsCollected}) {
        if (!prefs.hasKey(key)) {
            prefs.setInt(key, 0);
        }
    }
    score = 0;
    gems = prefs.getInt(kGemsCollected, 0);
}

void ScoreManager::addScore() {
    score = Saturating::increment(score);
    auto& prefs = world().preferences();
    // The comparison is strict: with a stored best of 7, a score of 7 writes nothing and 8
    // replaces it.
    if (keepsRecords && prefs.getInt(kHiScore, 0) < score) {
        prefs.setInt(kHiScore, score);
    }
}

std::int32_t ScoreManager::getHiScore() const {
    return world().preferences().getInt(kHiScore, 0);
}

void ScoreManager::addGamesPlayed() {
    auto& prefs = world().preferences();
    const std::int32_t played = prefs.getInt(kGamesPlayed, 0);
    prefs.setInt(kGamesPlayed, Saturating::increment(played));
}

std::int32_t ScoreManager::getGamesPlayed() const {
    return world().preferences().getInt(kGamesPlayed, 0);
}

std::int32_t ScoreManager::getGemsCollected() const {
    return world().preferences().getInt(kGemsCollected, 0);
}

void ScoreManager::addGems() {
    gems = Saturating::increment(gems);
    world().preferences().setInt(kGemsCollected, gems);
}

bool ScoreManager::useGems(std::int32_t value) {
    // A negative price is refused because subtracting it would add gems. With 10 held, a price of
    // 10 passes and leaves 0.
    if (value < 0 || gems < value) {
        return false;
    }
    gems = Saturating::subtract(gems, value);
    world().preferences().setInt(kGemsCollected, gems);
    return true;
}

void ScoreManager::killGems() {
    world().preferences().setInt(kGemsCollected, 0);
}

} // namespace glintway
