#pragma once

#include "engine/Component.hpp"

#include <cstdint>

namespace glintway {

// The score of the current run, and the best score, games played and gem
// count kept in the preferences store across launches.
class ScoreManager : public engine::Component {
public:
    // Off while a recorded run plays back: it raises no stored best.
    bool keepsRecords = true;

    void onFirstFrame() override;

    // Raises the stored best score the moment it is passed.
    void addScore();
    [[nodiscard]] std::int32_t getScore() const { return score; }
    void clearScore() { score = 0; }
    [[nodiscard]] std::int32_t getHiScore() const;

    void addGamesPlayed();
    [[nodiscard]] std::int32_t getGamesPlayed() const;

    [[nodiscard]] std::int32_t getGemsCollected() const;
    void addGems();
    // False, and nothing changes, when fewer than `value` gems are held.
    [[nodiscard]] bool useGems(std::int32_t value);
    // Clears the stored count; the in-memory count keeps its value.
    void killGems();

private:
    std::int32_t score = 0;
    std::int32_t gems = 0;
};

} // namespace glintway
